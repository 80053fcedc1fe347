// SPDX-License-Identifier: MIT
// What `nrflash-cli station` shows while it runs, in one of three forms:
//
// - Terminal (stdout is a terminal, NO_COLOR unset, TERM not dumb): event
//   lines scroll above a block that is redrawn in place: one status line per
//   port (name, state, progress bar, chips passed and failed) and a totals
//   line (passed, failed, chips per hour, time). The block's lines are cut to
//   the terminal's width, so each takes one row and the redraw finds them.
// - Plain (piped, NO_COLOR or TERM=dumb): event lines only, one per chip
//   result and per port problem, then the totals.
// - Json: one object per event through JsonEvents: "start", "port" (every
//   state change), "chip" (port, chip number, outcome, seconds, checksum,
//   first failure line), with --verbose "log"; the last one is the "outcome".
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/JsonEvents.h"
#include "core/LogLine.h"
#include "isp/StationPort.h"
#include "isp/StationTally.h"

namespace nrflash::cli {

enum class StationOutput { Terminal, Plain, Json };

struct StationStartInfo {
  std::string file;
  std::string model;
  std::uint32_t checksum = 0;
  std::uint32_t blockCount = 0;
  int count = 0;     // 0: until Ctrl-C
  int simulated = 0;  // simulated chips, when there are
  // What every chip event carries besides its own.
  std::string sha256;   // of the file's bytes
  std::string host;     // the station's name
  std::string version;  // nrflash's
  bool serials = false; // each chip gets its own serial number
};

// What one chip got: its serial number and the checksum of its image.
struct ChipTrace {
  std::optional<std::uint64_t> serial;
  std::uint32_t checksum = 0;
};

// The first and last serial numbers given to a chip in the run.
struct SerialRange {
  std::optional<std::uint64_t> first, last;
};

class StationView {
 public:
  // `json`: where the events go in Json mode.
  StationView(std::FILE* out, StationOutput mode, std::vector<std::string> ports, JsonEvents& json);
  ~StationView();

  StationOutput Mode() const { return mode_; }

  void Start(const StationStartInfo& info);
  void PortState(std::size_t port, StationPortState state, std::string_view detail);
  void PortProgress(std::size_t port, int low, int high, int position);
  // JSON: "progress" events of the port, with its phase.
  void PortPhase(std::size_t port, IspPhase phase, int done, int total);
  void Chip(const ChipRecord& record, const ChipTrace& trace, const StationTally& tally, double elapsedSeconds);
  void Log(std::size_t port, const LogEntry& entry);
  // A line of the tool's own (not an event); on stderr with Json.
  void Note(std::string_view text);
  // Redraws the terminal block when something changed or the clock moved.
  void Refresh(const StationTally& tally, double elapsedSeconds);
  // The terminal's width (0: unknown, lines are not cut); a change redraws
  // the block.
  void SetColumns(int columns);
  // `error`: why the run failed, when it did for another reason than chips
  // that failed.
  void Finish(const StationTally& tally, double elapsedSeconds, int exitCode, bool interrupted,
              const std::string& error, const SerialRange& serials = {});

 private:
  struct Port {
    std::string name;
    StationPortState state = StationPortState::Idle;
    std::string detail;
    int low = 0, high = 100, position = 0;
    bool showBar = false;
    bool troubled = false;  // retrying since the last chip
  };

  // Terminal: prints `line` above the block, then draws the block again.
  void EventLine(const std::string& line);
  void EraseBlock();
  void DrawBlock(const StationTally& tally, double elapsedSeconds);
  std::string PortLine(std::size_t port, const StationTally& tally) const;
  std::string TotalsLine(const StationTally& tally, double elapsedSeconds) const;
  std::string Green(std::string text) const;
  std::string Red(std::string text) const;

  std::FILE* out_;
  StationOutput mode_;
  JsonEvents& json_;
  std::vector<Port> ports_;
  std::vector<std::unique_ptr<JsonProgress>> progress_;  // JSON: one per port
  std::size_t nameWidth_ = 4;
  int drawnLines_ = 0;
  std::vector<int> drawnWidths_;  // columns each line of the block took
  int columns_ = 0;
  bool dirty_ = true;
  const StationTally* lastTally_ = nullptr;
  double lastElapsed_ = 0;
  std::uint32_t checksum_ = 0;
  StationStartInfo info_;
};

// "1:02:03" for 3723 seconds.
std::string ClockText(double seconds);
// " HH:MM:SS" of now, as the log lines show it.
std::string NowStamp();

}  // namespace nrflash::cli
