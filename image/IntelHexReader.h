// SPDX-License-Identifier: MIT
// Intel HEX reader.
//
// Records are read in order up to the first end record (type 01); anything
// after it is never looked at. Every record before it must be whole, hold
// only hex digits and carry a matching checksum. Data records (00) land at
// base + address, where 02 and 04 records set the segment / linear base;
// start-address records (03, 05) are skipped. Text between records (line
// ends, blanks) is skipped.
//
// The image size is the highest data address plus that record's count (the
// last of several records at the same highest address decides), or the
// total of all counts, or the furthest byte any record wrote, whichever is
// largest (the last only differs when records overlap). Bytes below the
// size that no record writes read 0x00, the rest of the flash 0xFF.
// Lines, for the messages, end in LF, CR LF or a lone CR.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Text.h"
#include <string_view>
#include <vector>

namespace nrflash {

enum class HexOutcome { Loaded, TooBig, NoEndRecord, BadRecord };

enum class HexRecordFault { None, Truncated, NotHex, BadChecksum, BadLength, UnknownType };

struct HexParseResult {
  HexOutcome outcome = HexOutcome::BadRecord;
  std::uint64_t imageSize = 0;       // when Loaded (or TooBig: the size found)
  std::vector<std::uint8_t> image;   // `capacity` bytes when Loaded
  std::size_t faultLine = 0;         // 1-based line of the bad record
  HexRecordFault fault = HexRecordFault::None;
};

// Parses `text` into an image of `capacity` bytes. Never reads outside the
// text and never writes outside the image: a record that would reach past
// `capacity` makes the outcome TooBig.
HexParseResult ParseIntelHex(std::string_view text, std::uint32_t capacity);

// True when `text` is nothing but valid records up to and including an end
// record, with only blanks (spaces, tabs, line ends) around them: such a
// text is Intel HEX whatever its file is called.
bool IsWholeIntelHex(std::string_view text);

// The user-facing text for a bad record, naming its line.
Text HexFaultMessage(HexRecordFault fault, std::size_t line);

}  // namespace nrflash
