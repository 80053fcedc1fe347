// SPDX-License-Identifier: MIT
// Where the loader program for a chip series comes from.
//
// The tool carries its own three loaders (resources/loaders/). A user with
// the chip maker's loaders names a folder holding one file per series,
// loader_series2.bin, loader_series3.bin and loader_series4.bin; a file is
// taken only when it is exactly the size the series loads (2048, 2048 and
// 1024 bytes). With a folder named, the series' file must be there: falling
// back to the built-in program would write a loader the user asked not to use.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/Text.h"

namespace nrflash {

// Names the loader folder when neither the command line nor the window's
// setting does.
inline constexpr const char* kLoaderDirEnv = "NRFLASH_LOADER_DIR";

// "loader_series3.bin": the file a loader folder holds for `series`.
std::string LoaderFileName(int series);
// Bytes the series' loader has: 2048 (series 2 and 3), 1024 (series 4); 0
// for a series without a loader.
std::size_t LoaderSize(int series);

struct LoaderChoice {
  std::vector<std::uint8_t> bytes;  // the program; empty when `error` is set
  Text origin;                      // for the log: "内置 loader_series3.bin" or the file's path
  Text error;                       // why the folder's file cannot be used (a message box text)

  bool ok() const { return error.empty(); }
};

// The loader for `series`: `builtIn` when `folder` is empty, else the
// series' file in `folder`, checked for its size.
LoaderChoice ChooseLoader(int series, std::span<const std::uint8_t> builtIn, const std::filesystem::path& folder);

// The folder to use: `chosen` (command line, window setting) when not
// empty, else `environment` (the value of NRFLASH_LOADER_DIR, may be null).
std::filesystem::path LoaderFolder(const std::filesystem::path& chosen, const char* environment);

}  // namespace nrflash
