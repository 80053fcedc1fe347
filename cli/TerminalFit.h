// SPDX-License-Identifier: MIT
// What a terminal can take: colour and cursor movement unless it is a dumb
// one (TERM=dumb) or not a terminal at all, and lines no wider than it is.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "cli/ConsoleOutput.h"  // TerminalColumns

namespace nrflash::cli {

// TERM=dumb: a terminal that understands neither colour nor cursor movement.
bool DumbTerminal();
// `out` is a terminal that can move its cursor (redraw a block in place).
bool CursorControl(std::FILE* out);

// Columns `text` takes on a terminal: escape sequences take none, East
// Asian wide characters two.
int DisplayWidth(std::string_view text);
// `line` cut to at most `columns` columns (escape sequences kept whole, a
// colour that was cut off reset); `columns` <= 0 leaves it as it is.
std::string FitToWidth(std::string_view line, int columns);

}  // namespace nrflash::cli
