// SPDX-License-Identifier: MIT
#pragma once

#include <CLI/CLI.hpp>

#include "cli/ChipModelValidator.h"

namespace nrflash::cli {

// Each command registers its subcommand and options on `app`; when the
// subcommand is chosen it runs after parsing and leaves its code in `exitCode`.
void AddModelsCommand(CLI::App& app, int& exitCode);
void AddLoadCommand(CLI::App& app, int& exitCode);
void AddPortsCommand(CLI::App& app, int& exitCode);
void AddProgramCommand(CLI::App& app, int& exitCode);
void AddVerifyCommand(CLI::App& app, int& exitCode);
void AddTouchCommand(CLI::App& app, int& exitCode);
void AddStationCommand(CLI::App& app, int& exitCode);
void AddProgrammerCommand(CLI::App& app, int& exitCode);

}  // namespace nrflash::cli
