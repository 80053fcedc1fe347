// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>

#include "cli/TerminalProgress.h"
#include "core/LogLine.h"

namespace nrflash::cli {

// Writes log lines to a stream, red and green only when the stream is a
// terminal, not a dumb one (TERM=dumb), and NO_COLOR is not set.
class TerminalLog : public LogSink {
 public:
  explicit TerminalLog(std::FILE* out);
  void AppendLine(const LogEntry& entry) override;
  bool colour() const { return colour_; }
  // A progress bar on the same terminal, kept below the lines.
  void SetProgress(TerminalProgress* progress) { progress_ = progress; }

 private:
  std::FILE* out_;
  TerminalProgress* progress_ = nullptr;
  bool colour_;
};

// True when `out` is a terminal that is not dumb and the user has not asked
// for plain output.
bool WantsColour(std::FILE* out);

}  // namespace nrflash::cli
