// SPDX-License-Identifier: MIT
// The workbench of an nrflash-cli command, from its options, and the one
// mapping of an operation's result to the command's exit code.
#pragma once

#include <optional>
#include <string>

#include "cli/JsonEvents.h"
#include "core/WorkMode.h"
#include "workbench/OperationResult.h"
#include "workbench/Workbench.h"

namespace nrflash::cli {

// "auto", "1200" ... "115200" -> the ISP rate index (0: AUTO).
int UpgradeBaudIndexOf(const std::string& baud);

// The model, the loader folder (`loaderDir`, else $NRFLASH_LOADER_DIR, else
// the built-in loaders) and the rate to ask the chip for.
Workbench CliWorkbench(ChipCode model, const std::string& loaderDir = {}, const std::string& baud = "auto");

// Loads `file` (UTF-8, as given) into `bench`; nullopt when it loaded, else
// the text to report: "FILE: 读取文件出错! (No such file or directory)".
std::optional<std::string> LoadInto(Workbench& bench, const std::string& file, WorkMode mode);

// What program, verify and station do before anything is sent: load `file`
// into `bench` for ISP, name its checksum in the start event, and build the
// job (the loader checked). Nullopt once `events` has reported why: the
// command ends with kExitFileError.
std::optional<IspJob> LoadIspJob(Workbench& bench, const std::string& file, JsonEvents& events);

// 0 done, 1 failed, 2 file error, 3 port error, 4 stored without a target,
// 128 + the signal (130 for Ctrl-C) cancelled.
int ExitCodeOf(const OperationResult& result);

}  // namespace nrflash::cli
