// How nrflash-cli reports a firmware file it could not use.
#pragma once

#include <cstdio>
#include <string>

#include "cli/CliLanguage.h"
#include "image/ImageLoader.h"

namespace nrflash::cli {

// "nrflash-cli: FILE: MESSAGE", and the system's reason when there is one:
// "nrflash-cli: fw.hex: 读取文件出错! (No such file or directory)".
inline void PrintLoadFailure(const std::string& file, const LoadResult& result) {
  std::string text = "nrflash-cli: " + file + ": " + Shown(result.message);
  if (!result.reason.empty()) text += " (" + result.reason + ")";
  std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace nrflash::cli
