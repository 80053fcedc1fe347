#pragma once

#include <cstdio>
#include <string>

#include "cli/CliLanguage.h"
#include "core/Notifier.h"

namespace nrflash::cli {

// Message boxes become lines on stderr.
class CliNotifier : public Notifier {
 public:
  void ShowMessage(const Text& text, const Text& caption) override {
    if (caption.empty()) {
      std::fprintf(stderr, "nrflash-cli: %s\n", Shown(text).c_str());
    } else {
      std::fprintf(stderr, "nrflash-cli: %s: %s\n", Shown(caption).c_str(), Shown(text).c_str());
    }
  }
};

}  // namespace nrflash::cli
