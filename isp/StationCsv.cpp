// SPDX-License-Identifier: MIT
#include "isp/StationCsv.h"

#include <cstdio>
#include <cstdlib>

#include "core/LogLine.h"
#include "image/ImageMath.h"

namespace nrflash {

// Turns one chip's result into a line of CSV text. StationCsvLine appends the columns in the order
// StationCsvHeader names them, so the two must change together. Free text passes through CsvField,
// while checksum, verdict, seconds and serial are appended unquoted. Iso8601Time and FailureText
// are stateless string helpers.
std::string StationCsvHeader() {
  return "time,port,model,file,checksum,outcome,seconds,failure,serial,sha256,host,version\n";
}

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    // Doubles a quote inside the field: a"b comes out as "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string StationCsvLine(const StationCsvRow& row) {
  std::string line;
  for (std::string_view field :
       {std::string_view(row.time), std::string_view(row.port), std::string_view(row.model), std::string_view(row.file)}) {
    line += CsvField(field);
    line += ',';
  }
  line += ChecksumDigits(row.checksum);
  line += ',';
  line += ChipVerdictName(row.verdict);
  line += ',';
  line += FormatText("%.3f", row.seconds);
  line += ',';
  line += CsvField(row.failure);
  line += ',';
  // Without a serial the cell stays empty but keeps its place, since the loop below writes the
  // comma that closes it.
  if (row.serial) line += std::to_string(*row.serial);
  for (std::string_view field : {std::string_view(row.sha256), std::string_view(row.host), std::string_view(row.version)}) {
    line += ',';
    line += CsvField(field);
  }
  line += '\n';
  return line;
}

std::string Iso8601Time(const std::tm& local, long utcOffsetSeconds) {
  char stamp[32];
  const std::size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
  // The sign is printed separately, so the split works on the magnitude: -12600 gives 210 minutes,
  // hence -03:30.
  const long minutes = std::labs(utcOffsetSeconds) / 60;
  return std::string(stamp, n) +
         FormatText("%c%02ld:%02ld", utcOffsetSeconds < 0 ? '-' : '+', minutes / 60, minutes % 60);
}

std::string FailureText(std::string_view logMessage) {
  std::string_view text = logMessage;
  if (text.starts_with("-->")) text.remove_prefix(3);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

}  // namespace nrflash
