// SPDX-License-Identifier: MIT
#pragma once

namespace nrflash::cli {

// Exit codes of nrflash-cli, shared by every command.
enum ExitCode : int {
  kExitOk = 0,
  kExitOperationFailed = 1,
  kExitFileError = 2,
  kExitPortError = 3,
  kExitStoredNoTarget = 4,
  // What the command needs is not built for this system (the USB
  // programmer on Windows).
  kExitUnsupported = 5,
  kExitUsage = 64,
  kExitCancelled = 130,
};

}  // namespace nrflash::cli
