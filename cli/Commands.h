#pragma once

#include <CLI/CLI.hpp>

namespace nrflash::cli {

// Each command registers its subcommand and options on `app`; when the
// subcommand is chosen it runs after parsing and leaves its code in `exitCode`.
void AddModelsCommand(CLI::App& app, int& exitCode);
void AddLoadCommand(CLI::App& app, int& exitCode);
void AddPortsCommand(CLI::App& app, int& exitCode);
void AddProgramCommand(CLI::App& app, int& exitCode);
void AddVerifyCommand(CLI::App& app, int& exitCode);

// Checks a --model value against the catalogue (case-insensitive).
CLI::Validator ChipModelName();

}  // namespace nrflash::cli
