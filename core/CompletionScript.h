// SPDX-License-Identifier: MIT
// Bash and zsh completion scripts for a CLI11 program, written from the
// program's own command line (CompletionModel), and the hidden
// `completion bash|zsh` subcommand that prints them.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>

namespace nrflash::completion {

enum class Shell { Bash, Zsh };

// The script for `app`, completing the command `app.get_name()`. The bash one
// needs nothing but bash 4 (no bash-completion helpers); the zsh one is a
// compsys function (#compdef), also loadable with `source`.
std::string CompletionScript(CLI::App& app, Shell shell);

// Adds `completion SHELL`, hidden from --help, to `app`: writes the script for
// `app` to stdout and tells `done` whether all of it was written.
CLI::App* AddCompletionCommand(CLI::App& app, std::function<void(bool written)> done);

}  // namespace nrflash::completion
