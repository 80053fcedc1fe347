// SPDX-License-Identifier: MIT
#include "controls/ResourceIcon.h"

#include <algorithm>
#include <array>

#include <QString>

// The resources live in a static library: their registration is only linked
// in when something calls it. The macro names a global function, so it must
// run outside every namespace.
static void InitIconResources() { Q_INIT_RESOURCE(icons); }

namespace nrflash {

namespace {

constexpr std::array kIconIds{128, 138, 139, 140, 141, 142, 143, 144, 175};

}  // namespace

QIcon ResourceIcon(int id) {
  static const bool loaded = (InitIconResources(), true);
  (void)loaded;
  if (std::find(kIconIds.begin(), kIconIds.end(), id) == kIconIds.end()) return {};
  return QIcon(QStringLiteral(":/icons/icon%1.svg").arg(id));
}

}  // namespace nrflash
