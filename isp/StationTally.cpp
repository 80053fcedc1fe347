// SPDX-License-Identifier: MIT
#include "isp/StationTally.h"

namespace nrflash {

// Counts chip results per port and for the whole station, and derives the chip number, hourly rate
// and run ending from the totals. Record is the only method that changes the counts.
const char* ChipVerdictName(ChipVerdict verdict) {
  switch (verdict) {
    case ChipVerdict::Passed: return "passed";
    case ChipVerdict::Failed: return "failed";
    case ChipVerdict::Cancelled: return "cancelled";
  }
  return "failed";
}

StationTally::StationTally(std::size_t ports, int count) : count_(count < 0 ? 0 : count), ports_(ports) {}

const ChipRecord& StationTally::Record(std::size_t port, ChipResult result) {
  // An unknown port index throws here, before any count has changed.
  ChipCounts& p = ports_.at(port);
  auto bump = [&](int ChipCounts::*field) {
    ++(p.*field);
    ++(totals_.*field);
  };
  switch (result.verdict) {
    case ChipVerdict::Passed: bump(&ChipCounts::passed); break;
    case ChipVerdict::Failed: bump(&ChipCounts::failed); break;
    case ChipVerdict::Cancelled: bump(&ChipCounts::cancelled); break;
  }
  // Taken after the bump, so the first chip is number 1.
  last_.chip = totals_.passed + totals_.failed + totals_.cancelled;
  last_.port = port;
  last_.result = std::move(result);
  // The reference is to last_, which the next Record overwrites; copy it to keep it.
  return last_;
}

double StationTally::ChipsPerHour(double elapsedSeconds) const {
  if (elapsedSeconds <= 0 || totals_.Finished() == 0) return 0;
  // 45 finished chips in 1800 seconds give 90 per hour.
  return totals_.Finished() * 3600.0 / elapsedSeconds;
}

StationEnd StationTally::End(bool interrupted) const {
  if (interrupted) return StationEnd::Interrupted;
  return totals_.failed > 0 ? StationEnd::ChipsFailed : StationEnd::AllPassed;
}

}  // namespace nrflash
