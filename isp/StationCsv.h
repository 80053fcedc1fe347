// SPDX-License-Identifier: MIT
// The result log of a production station: one CSV row per chip.
//
// Columns: time (ISO 8601, local time with its UTC offset), port, model,
// file, checksum (of the image that chip got: its own when it has a serial
// number), outcome, seconds, failure, serial (decimal; empty without serial
// numbers), sha256 (of the file's bytes), host (the station's name),
// version (nrflash's). Fields are quoted as RFC 4180
// wants (a comma, a quote or a line break inside; quotes doubled), so paths
// and failure texts of any content keep the columns in place. Rows end in
// "\n"; the header is written once, into an empty file.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "isp/StationTally.h"

namespace nrflash {

struct StationCsvRow {
  std::string time;      // Iso8601Time(...)
  std::string port;
  std::string model;     // NR7QKM1014
  std::string file;      // as given on the command line, UTF-8
  std::uint32_t checksum = 0;
  ChipVerdict verdict = ChipVerdict::Failed;
  double seconds = 0;
  std::string failure;
  std::optional<std::uint64_t> serial;
  std::string sha256;
  std::string host;
  std::string version;
};

// "time,port,model,file,checksum,outcome,seconds,failure,serial,sha256,host,version\n"
std::string StationCsvHeader();
std::string StationCsvLine(const StationCsvRow& row);

// One field, quoted when it must be.
std::string CsvField(std::string_view text);

// 2024-05-01T10:23:45+08:00 for `local` at `utcOffsetSeconds` east of UTC.
std::string Iso8601Time(const std::tm& local, long utcOffsetSeconds);

// A log message as a failure text: "-->  擦除Flash失败!" -> "擦除Flash失败!".
// The arrow is the log's marker, not part of the failure (and a cell that
// starts with "-" is taken for a formula by spreadsheets).
std::string FailureText(std::string_view logMessage);

}  // namespace nrflash
