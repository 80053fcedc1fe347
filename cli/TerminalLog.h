#pragma once

#include <cstdio>

#include "controls/LogLine.h"

namespace nrflash::cli {

// Writes log lines to a stream, red and green only when the stream is a
// terminal and NO_COLOR is not set.
class TerminalLog : public LogSink {
 public:
  explicit TerminalLog(std::FILE* out);
  void AppendLine(const LogEntry& entry) override;
  bool colour() const { return colour_; }

 private:
  std::FILE* out_;
  bool colour_;
};

// True when `out` is a terminal and the user has not asked for plain output.
bool WantsColour(std::FILE* out);

}  // namespace nrflash::cli
