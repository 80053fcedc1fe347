// SPDX-License-Identifier: MIT
// The command line and the environment as UTF-8, on every system.
//
// Linux hands a program its arguments and environment as the bytes they
// are, UTF-8 in practice. Windows hands main() and getenv() text in the
// ANSI code page, where a file named 固件.hex arrives as question marks on
// most machines: there the wide command line (GetCommandLineW) and the wide
// environment are read and turned into UTF-8 instead.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace nrflash::cli {

// This run's arguments, the program's name first.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// The value of environment variable `name` (ASCII); nothing when it is not set.
std::optional<std::string> Utf8Environment(const char* name);

#ifdef _WIN32
// A wide Windows command line split as the C runtime splits it
// (CommandLineToArgvW), each argument in UTF-8.
std::vector<std::string> ArgumentsFromCommandLine(const wchar_t* commandLine);
#endif

// argv-style pointers into `arguments` (which must outlive them), ended by a null.
std::vector<char*> ArgvOf(std::vector<std::string>& arguments);

}  // namespace nrflash::cli
