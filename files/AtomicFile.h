// SPDX-License-Identifier: MIT
// Writes a whole file so that readers see the old content or the new, never
// a part: the text goes to a temporary file in the same folder, is flushed
// to the disk, and then takes the file's name; on Linux the folder is
// flushed too, and on Windows the rename is written through, so the new
// name survives a power cut. When anything fails
// before the rename the old file stays as it was and the temporary file is
// removed.
#pragma once

#include <string>
#include <string_view>

namespace nrflash {

struct AtomicWriteResult {
  bool written = false;
  std::string error;  // why not, in the system's words
};

// `path` is UTF-8.
AtomicWriteResult WriteFileAtomically(const std::string& path, std::string_view content);

}  // namespace nrflash
