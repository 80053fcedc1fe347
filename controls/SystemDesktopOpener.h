// SPDX-License-Identifier: MIT
#pragma once

#include "core/DesktopOpener.h"

namespace nrflash {

// QDesktopServices::openUrl (a plain path is opened as a local file).
class SystemDesktopOpener final : public DesktopOpener {
 public:
  void Open(const std::string& target) override;
};

}  // namespace nrflash
