// SPDX-License-Identifier: MIT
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
#include "image/ImageFormat.h"

namespace nrflash {

enum class LoadOutcome {
  Loaded,       // image set, log line "--> 程序文件装载成功..."
  EmptyFile,    // raw file of 0 bytes: message box "程序文件为空!", nothing loaded
  TooBig,       // message box + red log line; the caller drops the file selection
  CannotOpen,   // message box "读取文件出错!", with the system's reason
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
  std::string reason;              // CannotOpen: the system's reason ("No such file or directory")
  ImageFormat format = ImageFormat::Raw;  // how the file was read (when it could be)
  Text logMessage;                 // the log line to write; empty when none
  LogColour logColour = LogColour::Normal;

  bool Loaded() const { return outcome == LoadOutcome::Loaded; }
};

LoadResult BuildImageFromRaw(std::span<const std::uint8_t> file, ChipCode chip, WorkMode mode);
LoadResult BuildImageFromHexText(std::string_view text, ChipCode chip, WorkMode mode);

// Reads the file and builds its image, as HEX or raw as DecideImageFormat
// says for its name and content.
LoadResult LoadImageFile(const std::filesystem::path& path, ChipCode chip, WorkMode mode);

}  // namespace nrflash
