// SPDX-License-Identifier: MIT
// How a firmware file is read: as Intel HEX text or as a raw image.
//
// The file name's extension decides, compared without regard to case:
// ".hex", ".ihx" (SDCC's output) and ".ihex" are Intel HEX, and a file so
// named that is not valid HEX is refused as bad HEX; ".bin" is a raw image.
// Only the name counts, never a folder ("proj.hexes/fw.bin" is raw). A file
// with any other extension, or none, is HEX only when its whole content is
// valid Intel HEX records (IsWholeIntelHex), otherwise raw.
//
// The window (browse, drop, reload) and the command-line tool all decide
// here, so a file reads the same way wherever it is opened.
#pragma once

#include <filesystem>
#include <string_view>

namespace nrflash {

enum class ImageFormat { IntelHex, Raw };

// What the name alone says; Unknown: the content decides.
enum class NamedFormat { IntelHex, Raw, Unknown };

NamedFormat ImageFormatByName(const std::filesystem::path& path);

// The format `content`, the whole file named `path`, is read in.
ImageFormat DecideImageFormat(const std::filesystem::path& path, std::string_view content);

}  // namespace nrflash
