// SPDX-License-Identifier: MIT
// What nrflash-cli says when its command line names no known command.
#pragma once

#include <string>
#include <vector>

namespace nrflash::cli {

// The message for a command line that ran no command; `leftover` holds the
// words the parser could not place, `commands` the command names:
//   "unknown command 'progam'; did you mean 'program'?"
//   "unknown option '--bogus'"
//   "a command is required: models, load, ..."
std::string NoCommandMessage(const std::vector<std::string>& leftover, const std::vector<std::string>& commands);

// The exit codes, as the end of --help shows them.
std::string ExitCodesHelp();

}  // namespace nrflash::cli
