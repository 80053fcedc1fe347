// Loading a firmware file (Intel HEX or raw BIN) into a flash image of the
// selected model's capacity.
//
// The result says what happened and carries the texts the caller shows: a
// message for a message box (failures), and the log line. Nothing here
// changes what the caller holds: on any failure the previous image stays the
// caller's current one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "core/LogLine.h"
#include "image/FirmwareImage.h"

namespace nrflash {

enum class LoadOutcome {
  Loaded,       // image set, log line "--> 程序文件装载成功..."
  EmptyFile,    // raw file of 0 bytes: message box "程序文件为空!", nothing loaded
  TooBig,       // message box + red log line; the caller drops the file selection
  CannotOpen,   // message box "读取文件出错!"
  NoEndRecord,  // message box "HEX文件缺少结束记录!"
  BadRecord,    // message box naming the line of the bad HEX record
};

// A HEX text larger than this cannot describe any chip's flash; it is
// refused before it is read.
inline constexpr std::uint64_t kMaxHexFileBytes = 1u << 20;

inline constexpr const char* kFileTooBigMessage = NR_TRANSLATE_NOOP("nrflash", "程序文件太大，超出芯片FLASH容量!");
inline constexpr const char* kFileTooBigLogLine = NR_TRANSLATE_NOOP("nrflash", "--> 程序文件太大，超出芯片FLASH容量! ");
inline constexpr const char* kCannotReadMessage = NR_TRANSLATE_NOOP("nrflash", "读取文件出错!");
inline constexpr const char* kNoEndRecordMessage = NR_TRANSLATE_NOOP("nrflash", "HEX文件缺少结束记录!");
inline constexpr const char* kEmptyFileMessage = NR_TRANSLATE_NOOP("nrflash", "程序文件为空!");

struct LoadResult {
  LoadOutcome outcome = LoadOutcome::CannotOpen;
  ImagePtr image;                  // Loaded only
  std::uint32_t FlashCapacity = 0; // the selected model's capacity, on every outcome
  Text message;                    // for a message box; empty when nothing is to be shown
  Text logMessage;                 // the log line to write; empty when none
  LogColour logColour = LogColour::Normal;

  bool Loaded() const { return outcome == LoadOutcome::Loaded; }
};

// The selected file is read as HEX when its lower-cased path contains ".hex"
// anywhere (a folder named "fw.hex.bak" counts too).
bool FileIsHex(std::string_view path);

LoadResult BuildImageFromRaw(std::span<const std::uint8_t> file, ChipCode chip, WorkMode mode);
LoadResult BuildImageFromHexText(std::string_view text, ChipCode chip, WorkMode mode);

LoadResult LoadImageFile(const std::filesystem::path& path, bool fileIsHex, ChipCode chip, WorkMode mode);

}  // namespace nrflash
