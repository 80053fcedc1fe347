// SPDX-License-Identifier: MIT
#include "cli/TerminalLog.h"

#include "cli/CliLanguage.h"
#include "cli/ConsoleOutput.h"
#include "cli/TerminalFit.h"

#include <cstdlib>

namespace nrflash::cli {

bool WantsColour(std::FILE* out) {
  const char* noColor = std::getenv("NO_COLOR");
  // NO_COLOR set to an empty string counts as unset.
  if (noColor != nullptr && *noColor != '\0') return false;
  return CursorControl(out);  // a dumb terminal shows escapes as they are
}

TerminalLog::TerminalLog(std::FILE* out) : out_(out), colour_(WantsColour(out)) {}

void TerminalLog::AppendLine(const LogEntry& entry) {
  // The bar shares the cursor's row, so it is erased before the line is printed; Show() redraws it
  // below only if it had been drawn before.
  if (progress_) progress_->Hide();
  if (colour_) {
    // Any colour other than Red comes out green.
    const char* start = entry.colour == LogColour::Red ? "\x1b[31m" : "\x1b[32m";
    PrintText(out_, "%s%s\x1b[0m\n", start, Shown(entry).c_str());
  } else {
    PrintText(out_, "%s\n", Shown(entry).c_str());
  }
  if (progress_) progress_->Show();
  std::fflush(out_);
}

}  // namespace nrflash::cli
