// SPDX-License-Identifier: MIT
#include "programmer/ProgrammerReports.h"

#include <algorithm>

namespace nrflash {
namespace {

// Builds the output reports and takes input reports apart. A builder fills a zeroed report,
// usually from Command, and passes it through Sealed last, because the check byte covers what was
// written before. PlanDataBlocks splits the image for ReportData, while InputReport and
// ProgressReportLine serve the replies and progress reports.
OutReport Command(std::uint8_t commandClass, std::uint8_t subCode) {
  OutReport r{};
  r[1] = commandClass;
  r[2] = subCode;
  return r;
}

OutReport Sealed(OutReport r) {
  r[0] = 0x00;
  r[64] = ReportCheck(r);
  return r;
}

}  // namespace

// Sums bytes 1 to 63, leaving out the report id and the check byte itself, and keeps the low 8
// bits. The start report gives 0x81 + 0x01 = 0x82.
std::uint8_t ReportCheck(const OutReport& report) {
  std::uint32_t sum = 0;
  for (std::size_t i = 1; i <= 63; ++i) sum += report[i];
  return static_cast<std::uint8_t>(sum & 0xFF);
}

OutReport ReportStart() { return Sealed(Command(0x81, 0x01)); }

OutReport ReportModel(std::uint16_t modelWord, std::string_view name, bool limitOn, std::uint32_t limit) {
  OutReport r = Command(0x97, 0x09);
  // The model word goes low byte first, unlike the limit below: 0x1234 becomes 34 12.
  r[3] = static_cast<std::uint8_t>(modelWord & 0xFF);
  r[4] = static_cast<std::uint8_t>(modelWord >> 8);
  // A longer name is cut; a shorter one leaves zeros behind it.
  const std::size_t n = std::min(name.size(), kModelNameBytes);
  for (std::size_t i = 0; i < n; ++i) r[5 + i] = static_cast<std::uint8_t>(name[i]);
  if (limitOn) {
    r[20] = 0x01;
    // High byte first: a limit of 1000 is sent as 00 00 03 E8. Without a limit, bytes 20 to 24
    // stay zero.
    r[21] = static_cast<std::uint8_t>(limit >> 24);
    r[22] = static_cast<std::uint8_t>(limit >> 16);
    r[23] = static_cast<std::uint8_t>(limit >> 8);
    r[24] = static_cast<std::uint8_t>(limit);
  }
  return Sealed(r);
}

OutReport ReportFlashId() { return Sealed(Command(0x81, 0x03)); }

OutReport ReportLength(std::uint32_t flashCapacity) {
  OutReport r = Command(0x83, 0x05);
  // Only the low 16 bits are sent, high byte first: 0x4800 becomes 48 00.
  r[3] = static_cast<std::uint8_t>(flashCapacity >> 8);
  r[4] = static_cast<std::uint8_t>(flashCapacity);
  return Sealed(r);
}

OutReport ReportData(std::uint32_t blockIndex, std::span<const std::uint8_t> bytes) {
  const std::size_t n = std::min<std::size_t>(bytes.size(), kDataBlockSize);
  OutReport r{};
  // The length counts the two index bytes as well, so 5 data bytes give 7.
  r[1] = static_cast<std::uint8_t>(n + 2);
  r[2] = static_cast<std::uint8_t>(blockIndex >> 8);
  r[3] = static_cast<std::uint8_t>(blockIndex);
  std::copy_n(bytes.begin(), n, r.begin() + 4);
  return Sealed(r);
}

OutReport ReportChecksumQuery() { return Sealed(Command(0x81, 0x04)); }

OutReport ReportFileTag(const FileTag& tag) {
  OutReport r = Command(0x9F, 0x08);
  std::ranges::copy(tag, r.begin() + 3);
  r[32] = 0x01;
  return Sealed(r);
}

DataBlockPlan PlanDataBlocks(std::uint32_t flashCapacity) {
  DataBlockPlan p;
  // Three blocks and 10 bytes give a count of 3, finalBlockBytes 10 and LastBlockFull false;
  // exactly three blocks give 3, 0 and true.
  p.DataBlockCount = flashCapacity / kDataBlockSize;
  p.finalBlockBytes = flashCapacity % kDataBlockSize;
  p.LastBlockFull = p.finalBlockBytes == 0;
  return p;
}

InputReport::InputReport(std::span<const std::uint8_t> raw) {
  // Zeroed first, so that a short report reads as zeros past its end; a longer one is cut.
  bytes_.fill(0);
  std::copy_n(raw.begin(), std::min(raw.size(), bytes_.size()), bytes_.begin());
}

std::uint32_t InputReport::ChecksumValue() const {
  // High byte first: bytes 00 01 02 03 give 0x00010203.
  return (std::uint32_t{bytes_[3]} << 24) | (std::uint32_t{bytes_[4]} << 16) | (std::uint32_t{bytes_[5]} << 8) |
         std::uint32_t{bytes_[6]};
}

std::optional<ProgressLine> ProgressReportLine(std::uint8_t status) {
  switch (status) {
    case 0x10: return ProgressLine{NR_TRANSLATE_NOOP("nrflash", "--> 芯片1：出错!"), LogColour::Red};
    case 0x11: return ProgressLine{NR_TRANSLATE_NOOP("nrflash", "--> 芯片1：写flash"), LogColour::Normal};
    case 0x12: return ProgressLine{NR_TRANSLATE_NOOP("nrflash", "--> 芯片1：校验内部晶振"), LogColour::Normal};
    case 0x13: return ProgressLine{NR_TRANSLATE_NOOP("nrflash", "--> 芯片1：烧录完成"), LogColour::Normal};
    case 0x14: return ProgressLine{NR_TRANSLATE_NOOP("nrflash", "--> 芯片1：擦除flash"), LogColour::Normal};
    case 0x20: return ProgressLine{NR_TRANSLATE_NOOP("nrflash", "--> 芯片2：出错"), LogColour::Red};
    case 0x21: return ProgressLine{NR_TRANSLATE_NOOP("nrflash", "--> 芯片2：写flash"), LogColour::Normal};
    case 0x22: return ProgressLine{NR_TRANSLATE_NOOP("nrflash", "--> 芯片2：校验内部晶振"), LogColour::Normal};
    case 0x23: return ProgressLine{NR_TRANSLATE_NOOP("nrflash", "--> 芯片2：烧录完成"), LogColour::Normal};
    case 0x24: return ProgressLine{NR_TRANSLATE_NOOP("nrflash", "--> 芯片2：擦除flash"), LogColour::Normal};
    default: return std::nullopt;
  }
}

}  // namespace nrflash
