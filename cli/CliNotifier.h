// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <string>

#include "cli/CliLanguage.h"
#include "cli/ConsoleOutput.h"
#include "core/Notifier.h"

namespace nrflash::cli {

// A message box's text as one line: its lines joined by ": " (the box's
// title, then the detail, such as a port and the system's reason).
inline std::string OneLine(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) text.replace(at, 1, ": ");
  return text;
}

// Message boxes become lines on stderr; the last one is kept for a --json
// outcome's "error".
class CliNotifier : public Notifier {
 public:
  void ShowMessage(const Text& text, const Text& caption) override {
    last_ = caption.empty() ? OneLine(Shown(text)) : Shown(caption) + ": " + OneLine(Shown(text));
    PrintText(stderr, "nrflash-cli: %s\n", last_.c_str());
  }
  const std::string& LastMessage() const { return last_; }

 private:
  std::string last_;
};

}  // namespace nrflash::cli
