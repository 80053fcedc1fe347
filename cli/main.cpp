// nrflash-cli: the tool's operations from a terminal.
#include "cli/Commands.h"
#include "cli/ExitCodes.h"

int main(int argc, char** argv) {
  using namespace nrflash::cli;
  CLI::App app{"nrflash-cli: download tool for the NR7QKM chip family", "nrflash-cli"};
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("nrflash-cli ") + NRFLASH_VERSION);

  int exitCode = kExitUsage;
  AddModelsCommand(app, exitCode);
  AddLoadCommand(app, exitCode);
  AddPortsCommand(app, exitCode);
  AddProgramCommand(app, exitCode);
  AddVerifyCommand(app, exitCode);
  AddTouchCommand(app, exitCode);
  AddStationCommand(app, exitCode);
  AddProgrammerCommand(app, exitCode);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? kExitOk : kExitUsage;
  }
  return exitCode;
}
