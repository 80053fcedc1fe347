// SPDX-License-Identifier: MIT
// How nrflash-cli touch shows the board's values: a table refreshed in place
// on a terminal, one plain line per poll when piped, and CSV rows per channel
// and poll (--json: TouchJson.h).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/LogLine.h"
#include "touch/TouchCsv.h"
#include "touch/TouchState.h"
#include "touch/TouchTuning.h"

namespace nrflash::cli {

// One poll's values, by slot.
struct TouchChannelValues {
  int tp = 0;
  std::int32_t base = 0, current = 0, threshold = 0;
  bool touched = false;
  std::int32_t Difference() const { return base - current; }
};

struct TouchSnapshot {
  double seconds = 0;  // since the target was connected
  std::vector<TouchChannelValues> channels;
  std::int32_t refBase = 0, refCurrent = 0;
};

TouchSnapshot SnapshotOf(const TouchState& state, double seconds);

// The table's lines, header first; touched names in red when `colour`.
std::vector<std::string> TouchTableLines(const TouchSnapshot& s, bool colour);
std::string TouchPlainLine(const TouchSnapshot& s);
// Touch CSV rows (touch/TouchCsv.h, kTouchCsvHeader), one per channel.
std::vector<std::string> TouchCsvRows(const TouchSnapshot& s);

// Signal, noise, SNR and suggested threshold per channel, as printed at the
// end of a run; a channel with SNR below 5 is marked "low".
std::vector<std::string> TouchTuningLines(const std::vector<TouchChannelTuning>& channels);

// A block of lines kept at the bottom of a terminal and redrawn in place;
// log lines are printed above it.
class LiveTable {
 public:
  LiveTable(std::FILE* out, bool enabled) : out_(out), enabled_(enabled) {}
  void Update(std::vector<std::string> lines);
  void Hide();
  void Show();

 private:
  void Draw();

  std::FILE* out_;
  bool enabled_;
  std::vector<std::string> lines_;
  std::size_t drawn_ = 0;  // lines on the screen now
};

// Log lines go to `inner`, with the live table moved out of their way.
class LiveTableLog : public LogSink {
 public:
  LiveTableLog(LogSink& inner, LiveTable& table) : inner_(inner), table_(table) {}
  void AppendLine(const LogEntry& entry) override {
    table_.Hide();
    inner_.AppendLine(entry);
    table_.Show();
  }

 private:
  LogSink& inner_;
  LiveTable& table_;
};

}  // namespace nrflash::cli
