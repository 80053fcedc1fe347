#pragma once

#include <string_view>

namespace nrflash {

// Messages the user must acknowledge (message boxes in the window, stderr
// in the command-line tool, a recorder in tests).
class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual void ShowMessage(std::string_view text, std::string_view caption = {}) = 0;
};

}  // namespace nrflash
