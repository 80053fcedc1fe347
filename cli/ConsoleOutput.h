// SPDX-License-Identifier: MIT
// Where nrflash-cli's text goes. Texts are UTF-8; a Windows console takes
// them as UTF-16 (WriteConsoleW, which shows them whatever the console's
// code page, on every Windows version and under Wine), while a file or a
// pipe, and any stream on Linux, gets the UTF-8 bytes as they are.
#pragma once

#include <cstdio>
#include <string_view>

#if defined(__MINGW32__)
#define NRFLASH_PRINTF_LIKE(fmt, first) __attribute__((format(__MINGW_PRINTF_FORMAT, fmt, first)))
#elif defined(__GNUC__)
#define NRFLASH_PRINTF_LIKE(fmt, first) __attribute__((format(printf, fmt, first)))
#else
#define NRFLASH_PRINTF_LIKE(fmt, first)
#endif

namespace nrflash::cli {

// Writes `text` to `out`; false when not all of it was written. Each call
// should carry whole characters (a UTF-8 sequence cut between two calls
// shows as two replacement characters on a Windows console).
bool WriteText(std::FILE* out, std::string_view text);

// printf to `out` through WriteText.
bool PrintText(std::FILE* out, const char* format, ...) NRFLASH_PRINTF_LIKE(2, 3);

// `out` is a terminal: a tty on Linux, a console on Windows.
bool IsTerminal(std::FILE* out);

// The terminal `out` is on understands escape sequences (colour, cursor
// movement): any tty on Linux; on Windows a console that accepts virtual
// terminal processing, which this turns on (Windows 10 and later).
bool TerminalTakesEscapes(std::FILE* out);

// Columns of the terminal `out` is on; 0 when it is none or will not say.
int TerminalColumns(std::FILE* out);

}  // namespace nrflash::cli
