// SPDX-License-Identifier: MIT
// Where "Touchconfig.TXT" goes, without Qt: beside the program when that
// folder is writable (a build tree, a portable copy), else in the user's
// documents folder (an installed package under /usr/bin), else the home
// folder. UTF-8.
#pragma once

#include <string>

namespace nrflash {

std::string TouchConfigFolderPath();

}  // namespace nrflash
