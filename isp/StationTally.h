// SPDX-License-Identifier: MIT
// The counts of a production station: chips passed, failed and cancelled
// per port and in total, chips per hour, and how a run ends.
//
// Every chip a port finished is recorded once, in the order the results
// came in; that order gives the station-wide chip number. A cancelled chip
// (Ctrl-C while it was being written) is neither passed nor failed: it is
// counted apart, so the totals always match the rows of the result log.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace nrflash {

enum class ChipVerdict { Passed, Failed, Cancelled };

// "passed", "failed", "cancelled": the words of the result log and --json.
const char* ChipVerdictName(ChipVerdict verdict);

// What a port reports when one of its chips is done.
struct ChipResult {
  ChipVerdict verdict = ChipVerdict::Failed;
  double seconds = 0;    // from the chip's handshake answer to its result
  std::string failure;   // the chip's first red log line, arrow removed; empty when passed
  bool verified = false; // a downloader box compared the target with the file
};

struct ChipRecord {
  int chip = 0;          // station-wide number, from 1
  std::size_t port = 0;  // index of the port in the station
  ChipResult result;
};

struct ChipCounts {
  int passed = 0;
  int failed = 0;
  int cancelled = 0;

  int Finished() const { return passed + failed; }
};

// How a station run ends, for the exit code.
enum class StationEnd {
  AllPassed,    // stopped by its count (or its simulated chips ran out) without a failed chip
  ChipsFailed,  // at least one chip failed
  Interrupted,  // the user stopped it (Ctrl-C)
};

class StationTally {
 public:
  // `count`: the run ends once this many chips passed; 0: no limit.
  StationTally(std::size_t ports, int count);

  const ChipRecord& Record(std::size_t port, ChipResult result);

  const ChipCounts& Port(std::size_t port) const { return ports_.at(port); }
  const ChipCounts& Totals() const { return totals_; }
  int Count() const { return count_; }
  bool CountReached() const { return count_ > 0 && totals_.passed >= count_; }

  // Chips finished (passed or failed) per hour of `elapsedSeconds`; 0 until
  // a chip finished.
  double ChipsPerHour(double elapsedSeconds) const;

  StationEnd End(bool interrupted) const;

 private:
  int count_;
  std::vector<ChipCounts> ports_;
  ChipCounts totals_;
  ChipRecord last_;
};

}  // namespace nrflash
