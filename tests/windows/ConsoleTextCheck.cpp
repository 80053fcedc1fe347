// SPDX-License-Identifier: MIT
// Two log lines through nrflash-cli's terminal log, in Chinese or (with
// "en") English from the built-in table, then what the program learnt of
// its stdout. scripts/wine-check.sh runs it under Wine, into a file and on
// a console.
#include <cstring>

#include "cli/CliLanguage.h"
#include "cli/ConsoleOutput.h"
#include "cli/TerminalLog.h"

int main(int argc, char** argv) {
  using namespace nrflash;
  const bool english = argc > 1 && std::strcmp(argv[1], "en") == 0;
  if (!cli::UseLanguage(english ? Language::English : Language::Chinese)) return 2;
  cli::TerminalLog log(stdout);
  LogEntry entry;
  entry.time.tm_hour = 12;
  entry.time.tm_min = 34;
  entry.time.tm_sec = 56;
  entry.colour = LogColour::Red;
  entry.message = Text("--> 烧录器断开连接，下载失败!");
  log.AppendLine(entry);
  entry.colour = LogColour::Normal;
  entry.message = Text::Counted("--> 回放结束，共 %n 次轮询", 2);
  log.AppendLine(entry);
  cli::PrintText(stdout, "colour %d, terminal %d, columns %d\n", log.colour() ? 1 : 0, cli::IsTerminal(stdout) ? 1 : 0,
                 cli::TerminalColumns(stdout));
  return 0;
}
