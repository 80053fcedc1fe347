// SPDX-License-Identifier: MIT
// nrflash-cli: the tool's operations from a terminal.
#include <cstdio>

#include "cli/CliLanguage.h"
#include "cli/Commands.h"
#include "core/CompletionScript.h"
#include "cli/ConsoleOutput.h"
#include "cli/ExitCodes.h"
#include "cli/UsageHints.h"
#include "cli/Utf8Arguments.h"

int main(int argc, char** argv) {
  using namespace nrflash::cli;
  // File and folder names in UTF-8 on Windows too (its argv is in the ANSI code page).
  std::vector<std::string> arguments = Utf8Arguments(argc, argv);
  std::vector<char*> utf8Argv = ArgvOf(arguments);
  argc = static_cast<int>(arguments.size());
  argv = utf8Argv.data();
  CLI::App app{"nrflash-cli: download tool for the NR7QKM chip family", "nrflash-cli"};
  app.require_subcommand(1);
  // Options are spelled --x on every system: on Windows too a word that
  // starts with / is a path (\fw\blink.hex written /fw/blink.hex), not an
  // option. Set first: the commands take it over.
  app.allow_windows_style_options(false);
  app.footer(ExitCodesHelp());
  app.set_version_flag("--version", std::string("nrflash-cli ") + NRFLASH_VERSION);
  // Read before the commands run, wherever it stands on the line.
  std::string lang;
  app.add_option("--lang", lang, "Language of log lines and messages: zh (default) or en; else NRFLASH_LANG")
      ->check(CLI::IsMember({"zh", "en", "zh_CN", "en_US"}));
  app.fallthrough();
  nrflash::Language language = nrflash::LanguageFromEnvironment(false);
  if (const auto asked = LangArgument(argc, argv)) {
    if (const auto named = nrflash::LanguageNamed(*asked)) language = *named;
  }
  if (!UseLanguage(language)) PrintText(stderr, "nrflash-cli: the English catalogue is missing; writing Chinese\n");

  int exitCode = kExitUsage;
  AddModelsCommand(app, exitCode);
  AddLoadCommand(app, exitCode);
  AddPortsCommand(app, exitCode);
  AddProgramCommand(app, exitCode);
  AddVerifyCommand(app, exitCode);
  AddTouchCommand(app, exitCode);
  AddStationCommand(app, exitCode);
  AddProgrammerCommand(app, exitCode);
  nrflash::completion::AddCompletionCommand(app, [&exitCode](bool written) {
    exitCode = written ? kExitOk : kExitOperationFailed;
  });

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // No command ran (none given, or none of the commands under
    // `programmer`): say which word was not one, not only that one is missing.
    CLI::App* at = &app;
    while (!at->get_subcommands().empty()) at = at->get_subcommands().front();
    if (e.get_exit_code() != 0 && !at->get_subcommands({}).empty()) {
      std::vector<std::string> names;
      for (const CLI::App* command : at->get_subcommands({})) {
        if (!command->get_group().empty()) names.push_back(command->get_name());  // not the hidden ones
      }
      PrintText(stderr, "nrflash-cli: %s\nRun with --help for more information.\n",
                   NoCommandMessage(app.remaining(true), names).c_str());
      return kExitUsage;
    }
    return app.exit(e) == 0 ? kExitOk : kExitUsage;
  }
  return exitCode;
}
