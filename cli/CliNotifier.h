#pragma once

#include <cstdio>
#include <string>

#include "core/Notifier.h"

namespace nrflash::cli {

// Message boxes become lines on stderr.
class CliNotifier : public Notifier {
 public:
  void ShowMessage(std::string_view text, std::string_view caption) override {
    if (caption.empty()) {
      std::fprintf(stderr, "nrflash-cli: %.*s\n", static_cast<int>(text.size()), text.data());
    } else {
      std::fprintf(stderr, "nrflash-cli: %.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                   static_cast<int>(text.size()), text.data());
    }
  }
};

}  // namespace nrflash::cli
