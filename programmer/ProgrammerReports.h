// SPDX-License-Identifier: MIT
// The offline programmer's HID reports: building the 65-byte output reports
// and reading the input reports. Pure functions, no state.
//
// Output report: byte 0 report id 0x00, byte 1 the command class (0x81,
// 0x83, 0x97, 0x9F) or, in a data report, the payload length, bytes 2..63
// the command's bytes (0x00 where a command sets nothing), byte 64 the sum
// of bytes 1..63 modulo 256.
//
// Input report: byte 0 report id, byte 1 the reply code (0x80 + the
// request's sub-code, 0x80 itself for a data block; 0x00 for a burn progress
// report, whose status is byte 2). Reports are read into kInReportSize bytes;
// a shorter report reads as zero-padded, a longer one is cut.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/LogLine.h"
#include "image/ProgrammerFileTag.h"

namespace nrflash {

inline constexpr std::size_t kOutReportSize = 65;
inline constexpr std::size_t kInReportSize = 300;
inline constexpr std::uint32_t kDataBlockSize = 60;
// Bytes 5..19 of the model report hold the model name.
inline constexpr std::size_t kModelNameBytes = 15;

using OutReport = std::array<std::uint8_t, kOutReportSize>;

// Reply codes (byte 1 of an input report).
inline constexpr std::uint8_t kProgressReport = 0x00;
inline constexpr std::uint8_t kReplyData = 0x80;
inline constexpr std::uint8_t kReplyStart = 0x81;
inline constexpr std::uint8_t kReplyFlashId = 0x83;
inline constexpr std::uint8_t kReplyChecksum = 0x84;
inline constexpr std::uint8_t kReplyLength = 0x85;
inline constexpr std::uint8_t kReplyFileTag = 0x88;
inline constexpr std::uint8_t kReplyModel = 0x89;

// The low 8 bits of the sum of bytes 1..63.
std::uint8_t ReportCheck(const OutReport& report);

OutReport ReportStart();
// Model word low byte (flash KB) then high byte (model byte), the name in
// ASCII padded with 0x00 (cut at kModelNameBytes), the limit flag and the
// limit, most significant byte first (all 0x00 when the limit is off).
OutReport ReportModel(std::uint16_t modelWord, std::string_view name, bool limitOn, std::uint32_t limit);
OutReport ReportFlashId();
// Only bits 0..15 of the capacity are sent (bits 8..15 first).
OutReport ReportLength(std::uint32_t flashCapacity);
// One block of 1..60 image bytes: payload length = bytes + 2, the block
// index (bits 8..15, then 0..7), the bytes, 0x00 after a short final block.
OutReport ReportData(std::uint32_t blockIndex, std::span<const std::uint8_t> bytes);
OutReport ReportChecksumQuery();
// The file tag in bytes 3..10, byte 32 = 0x01.
OutReport ReportFileTag(const FileTag& tag);

// How an image of `flashCapacity` bytes is cut into data blocks: full
// 60-byte blocks, then a final block of the remaining bytes, if any.
struct DataBlockPlan {
  std::uint32_t DataBlockCount = 0;  // full blocks
  bool LastBlockFull = false;        // the capacity is a multiple of 60
  std::uint32_t finalBlockBytes = 0; // 0 when LastBlockFull
  std::uint32_t ReportCount() const { return DataBlockCount + (LastBlockFull ? 0 : 1); }
};
DataBlockPlan PlanDataBlocks(std::uint32_t flashCapacity);

// One input report, as read: zero-padded or cut to kInReportSize bytes.
class InputReport {
 public:
  InputReport() { bytes_.fill(0); }
  explicit InputReport(std::span<const std::uint8_t> raw);

  std::uint8_t operator[](std::size_t i) const { return bytes_[i]; }
  std::uint8_t ReplyCode() const { return bytes_[1]; }
  // Progress report: the status code.
  std::uint8_t Status() const { return bytes_[2]; }
  // Model reply: either flag byte 1 means the programmer takes the model.
  bool ModelAccepted() const { return bytes_[2] == 1 || bytes_[3] == 1; }
  // Checksum reply: bytes 3..6, most significant first.
  std::uint32_t ChecksumValue() const;
  const std::array<std::uint8_t, kInReportSize>& Bytes() const { return bytes_; }

 private:
  std::array<std::uint8_t, kInReportSize> bytes_;
};

// The log line of a burn progress status (chip 1: 0x10..0x14, chip 2:
// 0x20..0x24); nullopt for 0x30 (handled apart) and unknown codes.
struct ProgressLine {
  std::string_view text;
  LogColour colour;
};
std::optional<ProgressLine> ProgressReportLine(std::uint8_t status);
inline constexpr std::uint8_t kBurnCycleStart = 0x30;

}  // namespace nrflash
