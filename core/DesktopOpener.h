// SPDX-License-Identifier: MIT
// The desktop's "open": a link or a file handed to the default application.
// Controls and the window take a DesktopOpener, so that tests can record
// what would be opened instead of starting a browser.
#pragma once

#include <string>

namespace nrflash {

// Opening a link or a file (UTF-8 text) with the desktop's default
// application.
class DesktopOpener {
 public:
  virtual ~DesktopOpener() = default;
  virtual void Open(const std::string& target) = 0;
};

}  // namespace nrflash
