// SPDX-License-Identifier: MIT
// How nrflash-cli reports a firmware file it could not use.
#pragma once

#include <cstdio>
#include <string>

#include "cli/CliLanguage.h"
#include "image/ImageLoader.h"

namespace nrflash::cli {

// "FILE: MESSAGE", and the system's reason when there is one:
// "fw.hex: 读取文件出错! (No such file or directory)".
inline std::string LoadFailureText(const std::string& file, const LoadResult& result) {
  std::string text = file + ": " + Shown(result.message);
  if (!result.reason.empty()) text += " (" + result.reason + ")";
  return text;
}

}  // namespace nrflash::cli
