#include "app/DialogUnits.h"

#include <QFontMetrics>

namespace nrflash {

DialogUnits::DialogUnits(const QFont& font) {
  const QFontMetrics m(font);
  // The average width of the 52 Latin letters, as dialog templates measure it.
  const int letters = m.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  baseX_ = (letters / 26 + 1) / 2;
  baseY_ = m.height();
}

}  // namespace nrflash
