// SPDX-License-Identifier: MIT
#pragma once

#include "core/Text.h"

namespace nrflash {

// Messages the user must acknowledge (message boxes in the window, stderr
// in the command-line tool, a recorder in tests).
class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual void ShowMessage(const Text& text, const Text& caption = {}) = 0;
};

}  // namespace nrflash
