// SPDX-License-Identifier: MIT
// File paths from and to UTF-8 text. The tool keeps paths as UTF-8 (the
// window's QString, the command line); building std::filesystem::path from
// char8_t text keeps names outside the local code page intact on Windows,
// where a narrow std::string would be read in the ANSI code page.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace nrflash {

inline std::filesystem::path PathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace nrflash
