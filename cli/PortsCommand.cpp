// SPDX-License-Identifier: MIT
#include <cstdio>

#include "cli/Commands.h"
#include "cli/ConsoleOutput.h"
#include "cli/ExitCodes.h"
#include "serial/PortList.h"
#ifdef _WIN32
#include "serial/WindowsPorts.h"
#else
#include "serial/UdevPorts.h"
#endif

namespace nrflash::cli {

// Lists the serial ports through the enumerator of the platform, and tells a failed search (port
// error, message on stderr) from an empty one, which is a success with a line saying so.
void AddPortsCommand(CLI::App& app, int& exitCode) {
  CLI::App* cmd = app.add_subcommand("ports", "List the serial ports present, as the port lists offer them");
  cmd->callback([&exitCode] {
#ifdef _WIN32
    PortList list(EnumerateWindowsPorts);
#else
    PortList list(EnumerateUdevPorts);
#endif
    const int count = list.RefreshPortList();
    // Tested before the count, so that a failed refresh is not shown as "no serial ports found".
    if (!list.LastError().empty()) {
      PrintText(stderr, "nrflash-cli: %s\n", list.LastError().c_str());
      exitCode = kExitPortError;
      return;
    }
    for (int i = 0; i < count; ++i) {
      const SSerInfo& p = list.Ports()[static_cast<std::size_t>(i)];
      PrintText(stdout, "%-12s %-20s %s%s\n", list.PortNames()[static_cast<std::size_t>(i)].c_str(), p.DevicePath.c_str(),
                  p.PortDescription.c_str(), p.IsUsbDevice ? " (USB)" : "");
    }
    if (count == 0) PrintText(stdout, "no serial ports found\n");
    exitCode = kExitOk;
  });
}

}  // namespace nrflash::cli
