// SPDX-License-Identifier: MIT
#include "image/ImageFormat.h"

#include <algorithm>
#include <string>

#include "image/IntelHexReader.h"

namespace nrflash {

NamedFormat ImageFormatByName(const std::filesystem::path& path) {
  // The extension of the last component only; a name that is all extension
  // (".hex") has none, as std::filesystem sees it.
  const std::u8string ext = path.filename().extension().u8string();
  std::string lower(ext.begin(), ext.end());
  std::ranges::transform(lower, lower.begin(),
                         [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  if (lower == ".hex" || lower == ".ihx" || lower == ".ihex") return NamedFormat::IntelHex;
  if (lower == ".bin") return NamedFormat::Raw;
  return NamedFormat::Unknown;
}

ImageFormat DecideImageFormat(const std::filesystem::path& path, std::string_view content) {
  switch (ImageFormatByName(path)) {
    case NamedFormat::IntelHex:
      return ImageFormat::IntelHex;
    case NamedFormat::Raw:
      return ImageFormat::Raw;
    case NamedFormat::Unknown:
      break;
  }
  return IsWholeIntelHex(content) ? ImageFormat::IntelHex : ImageFormat::Raw;
}

}  // namespace nrflash
