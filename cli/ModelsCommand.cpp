// SPDX-License-Identifier: MIT
#include <cstdio>

#include "core/ChipCatalog.h"
#include "cli/Commands.h"
#include "cli/ConsoleOutput.h"
#include "cli/ExitCodes.h"

namespace nrflash::cli {

// Prints the chip catalogue as a fixed-width table, one row per model, with no device or file
// involved.
void AddModelsCommand(CLI::App& app, int& exitCode) {
  CLI::App* cmd = app.add_subcommand("models", "List the supported chip models");
  cmd->callback([&exitCode]() {
    PrintText(stdout, "%-12s %-6s %-8s %-6s %-7s %-8s %s\n", "model", "code", "flash", "series", "command", "isp", "programmer");
    for (const ChipModel& m : ChipCatalog()) {
      // The column widths match those of the heading above, so both change together. The capacity
      // is divided by 1024: 65536 bytes show as 64 KB.
      PrintText(stdout, "%-12.*s 0x%04X %5u KB %-6d %-7d 0x%04X   0x%04X\n", static_cast<int>(m.DisplayName.size()),
                  m.DisplayName.data(), m.code, FlashCapacityOf(m.code) / 1024, ChipSeriesOf(m.code), m.command,
                  m.IspModelWord, m.ProgrammerModelWord);
    }
    exitCode = kExitOk;
  });
}

}  // namespace nrflash::cli
