// SPDX-License-Identifier: MIT
#include "image/IntelHexReader.h"

#include <algorithm>

#include "core/LogLine.h"
#include "image/ImageMath.h"

namespace nrflash {
namespace {

struct DataRecord {
  std::uint64_t address;
  std::size_t dataPos;  // text position of the first data digit
  std::uint8_t count;
};

struct Scan {
  std::vector<DataRecord> records;
  bool sawEnd = false;
  HexRecordFault fault = HexRecordFault::None;
  std::size_t faultLine = 0;
};

std::uint8_t ByteAt(std::string_view text, std::size_t pos) {
  return HexPairToByte(text[pos], text[pos + 1]);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Reads records until the first end record. A record is
// ':' count(2) address(4) type(2) data(2*count) checksum(2).
// `strict`: nothing but records and blanks, before and after the end record.
Scan ScanRecords(std::string_view text, bool strict = false) {
  Scan scan;
  std::uint64_t base = 0;
  std::size_t line = 1;
  auto fail = [&](HexRecordFault fault) {
    scan.fault = fault;
    scan.faultLine = line;
    return scan;
  };
  for (std::size_t p = 0; p < text.size();) {
    if (text[p] != ':') {
      if (strict && !IsBlank(text[p])) return fail(HexRecordFault::NotHex);
      // Lines end in LF, CR LF or a lone CR; each ending counts once.
      if (text[p] == '\n' || (text[p] == '\r' && (p + 1 == text.size() || text[p + 1] != '\n'))) ++line;
      ++p;
      continue;
    }
    if (text.size() - p < 11) return fail(HexRecordFault::Truncated);
    if (!IsHexDigit(text[p + 1]) || !IsHexDigit(text[p + 2])) return fail(HexRecordFault::NotHex);
    const std::uint8_t count = ByteAt(text, p + 1);
    const std::size_t length = 11 + 2 * std::size_t{count};
    if (text.size() - p < length) return fail(HexRecordFault::Truncated);
    if (!std::all_of(text.begin() + p + 1, text.begin() + p + length, IsHexDigit))
      return fail(HexRecordFault::NotHex);

    std::uint8_t sum = 0;
    for (std::size_t i = p + 1; i < p + length; i += 2) sum = static_cast<std::uint8_t>(sum + ByteAt(text, i));
    if (sum != 0) return fail(HexRecordFault::BadChecksum);

    const std::uint16_t address = static_cast<std::uint16_t>(ByteAt(text, p + 3) << 8 | ByteAt(text, p + 5));
    const std::uint8_t type = ByteAt(text, p + 7);
    const std::size_t data = p + 9;
    switch (type) {
      case 0x00:
        scan.records.push_back({base + address, data, count});
        break;
      case 0x01:
        if (strict && !std::all_of(text.begin() + p + length, text.end(), IsBlank))
          return fail(HexRecordFault::NotHex);
        scan.sawEnd = true;
        return scan;
      case 0x02:
      case 0x04: {
        if (count != 2) return fail(HexRecordFault::BadLength);
        const std::uint64_t value = std::uint64_t{ByteAt(text, data)} << 8 | ByteAt(text, data + 2);
        base = type == 0x02 ? value << 4 : value << 16;
        break;
      }
      case 0x03:
      case 0x05:
        break;  // start address: nothing to place in flash
      default:
        return fail(HexRecordFault::UnknownType);
    }
    p += length;
  }
  return scan;
}

}  // namespace

HexParseResult ParseIntelHex(std::string_view text, std::uint32_t capacity) {
  HexParseResult result;
  Scan scan = ScanRecords(text);
  if (scan.fault != HexRecordFault::None) {
    result.outcome = HexOutcome::BadRecord;
    result.fault = scan.fault;
    result.faultLine = scan.faultLine;
    return result;
  }
  if (!scan.sawEnd) {
    result.outcome = HexOutcome::NoEndRecord;
    return result;
  }

  std::uint64_t highest = 0, highestCount = 0, total = 0, reach = 0;
  for (const DataRecord& r : scan.records) {
    if (r.address >= highest) {
      highest = r.address;
      highestCount = r.count;
    }
    total += r.count;
    reach = std::max(reach, r.address + r.count);
  }
  // A lower record that overlaps a later one can reach past the highest
  // record's end; the image covers every byte a record wrote, or those bytes
  // would sit in the image and its checksum without ever being downloaded.
  result.imageSize = std::max({highest + highestCount, total, reach});
  if (result.imageSize > capacity) {
    result.outcome = HexOutcome::TooBig;
    return result;
  }

  result.image.assign(capacity, 0xFF);
  std::fill_n(result.image.begin(), result.imageSize, std::uint8_t{0x00});
  for (const DataRecord& r : scan.records) {
    for (std::size_t i = 0; i < r.count; ++i) result.image[r.address + i] = ByteAt(text, r.dataPos + 2 * i);
  }
  result.outcome = HexOutcome::Loaded;
  return result;
}

bool IsWholeIntelHex(std::string_view text) {
  const Scan scan = ScanRecords(text, true);
  return scan.fault == HexRecordFault::None && scan.sawEnd;
}

Text HexFaultMessage(HexRecordFault fault, std::size_t line) {
  const char* what = "";
  switch (fault) {
    case HexRecordFault::Truncated: what = NR_TRANSLATE_NOOP("nrflash", "记录不完整"); break;
    case HexRecordFault::NotHex: what = NR_TRANSLATE_NOOP("nrflash", "含有非十六进制字符"); break;
    case HexRecordFault::BadChecksum: what = NR_TRANSLATE_NOOP("nrflash", "记录校验和错误"); break;
    case HexRecordFault::BadLength: what = NR_TRANSLATE_NOOP("nrflash", "记录长度错误"); break;
    case HexRecordFault::UnknownType: what = NR_TRANSLATE_NOOP("nrflash", "记录类型未知"); break;
    case HexRecordFault::None: return {};
  }
  return Text::Format(NR_TRANSLATE_NOOP("nrflash", "HEX文件第%1行%2!"), {Text::Value(std::to_string(line)), Text(what)});
}

}  // namespace nrflash
