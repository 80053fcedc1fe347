// SPDX-License-Identifier: MIT
// nrflash-cli on a real terminal (a pty with a set size): a dumb terminal
// gets no escape sequence at all, and what is redrawn in place (the
// station's block, the progress bar) never takes more columns than the
// terminal has, also after it was resized.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "cli/TerminalFit.h"

namespace nrflash {
namespace {

const std::string kCli = NRFLASH_CLI_PATH;
const std::string kHex = std::string(NRFLASH_SOURCE_DIR) + "/examples/blink/blink.hex";

struct PtyRun {
  int exitCode = -1;
  std::string out;
};

// Runs `args` with its stdin, stdout and stderr on a new pty of `columns`
// columns and TERM=`term`. `onOutput` sees the output so far and the pty's
// master (to resize it); it returns true once it has done its part.
PtyRun RunOnPty(const std::vector<std::string>& args, const char* term, unsigned short columns,
                std::function<bool(const std::string&, int)> onOutput = nullptr) {
  PtyRun run;
  winsize ws{};
  ws.ws_col = columns;
  ws.ws_row = 40;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) return run;
  if (pid == 0) {
    setenv("TERM", term, 1);
    unsetenv("NO_COLOR");
    unsetenv("NRFLASH_LOADER_DIR");
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  bool done = onOutput == nullptr;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd pfd{master, POLLIN, 0};
    if (poll(&pfd, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO: the child and its pty are gone
    run.out.append(buf, static_cast<std::size_t>(n));
    if (!done) done = onOutput(run.out, master);
  }
  if (std::chrono::steady_clock::now() >= deadline) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

// The rows of the output as they end up on the screen, each the part after
// its last carriage return.
std::vector<std::string> Rows(const std::string& out) {
  std::vector<std::string> rows;
  std::size_t start = 0;
  while (start <= out.size()) {
    std::size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    std::string row = out.substr(start, end - start);
    while (!row.empty() && row.back() == '\r') row.pop_back();  // the pty's own CR before LF
    if (const std::size_t cr = row.rfind('\r'); cr != std::string::npos) row.erase(0, cr + 1);
    rows.push_back(row);
    start = end + 1;
  }
  return rows;
}

std::string StripEscapes(const std::string& row) {
  std::string plain;
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (row[i] != '\x1b') {
      plain += row[i];
      continue;
    }
    if (i + 1 < row.size() && row[i + 1] == '[') {
      i += 2;
      while (i < row.size() && (row[i] < 0x40 || row[i] > 0x7E)) ++i;
    }
  }
  return plain;
}

int WidestRow(const std::string& out) {
  int widest = 0;
  for (const std::string& row : Rows(out)) widest = std::max(widest, cli::DisplayWidth(row));
  return widest;
}

std::vector<std::string> ProgramArgs() {
  return {kCli, "program", kHex, "--model", "NR7QKM1010", "--simulate", "chip", "--sim-wire-time"};
}
std::vector<std::string> StationArgs() {
  return {kCli,         "station",     kHex, "--model",    "NR7QKM1010", "--simulate", "4", "--sim-ports",
          "2",          "--sim-pause", "50", "--sim-seed", "1",          "--sim-fail", "0"};
}

TEST(CliTerminal, DumbTerminalGetsNoEscapes) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* term;
    bool escapes;
  };
  const Case cases[] = {
      {"program, dumb", ProgramArgs(), "dumb", false},
      {"station, dumb", StationArgs(), "dumb", false},
      {"program, xterm", ProgramArgs(), "xterm", true},
      {"station, xterm", StationArgs(), "xterm", true},
  };
  for (const Case& c : cases) {
    const PtyRun r = RunOnPty(c.args, c.term, 100);
    EXPECT_EQ(r.exitCode, 0) << c.what << "\n" << r.out;
    EXPECT_EQ(r.out.find('\x1b') != std::string::npos, c.escapes) << c.what << "\n" << r.out;
  }
}

TEST(CliTerminal, LinesFitTheTerminalsWidth) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    unsigned short columns;
  };
  const Case cases[] = {
      {"station, 60 columns", StationArgs(), 60},
      {"station, 30 columns", StationArgs(), 30},
      {"program, 30 columns", ProgramArgs(), 30},
      {"program, 9 columns", ProgramArgs(), 9},
  };
  for (const Case& c : cases) {
    const PtyRun r = RunOnPty(c.args, "xterm", c.columns);
    EXPECT_EQ(r.exitCode, 0) << c.what << "\n" << r.out;
    // Only what is redrawn in place is cut; log and event lines wrap as
    // they are. The station's block lines start with a blank (" sim-1",
    // " total"); the bar is what follows each erase of its row.
    std::string redrawn;
    if (c.args[1] == "station") {
      for (const std::string& row : Rows(r.out)) {
        const std::string plain = StripEscapes(row);
        if (!plain.empty() && plain[0] == ' ') redrawn += row + "\n";
      }
    } else {
      for (std::size_t at = r.out.find("\x1b[2K"); at != std::string::npos; at = r.out.find("\x1b[2K", at + 1)) {
        const std::size_t end = r.out.find_first_of("\r\n", at);
        const std::string row = r.out.substr(at + 4, end == std::string::npos ? std::string::npos : end - at - 4);
        if (!row.empty() && (row[0] == '[' || row.back() == '%')) redrawn += row + "\n";
      }
    }
    EXPECT_FALSE(redrawn.empty()) << c.what << "\n" << r.out;
    EXPECT_LE(WidestRow(redrawn), c.columns) << c.what << "\n" << redrawn;
  }
}

// A terminal made narrower while the station runs: the block is drawn
// again at the new width (SIGWINCH), down to the last one left on screen.
TEST(CliTerminal, StationFollowsAResize) {
  std::vector<std::string> args = StationArgs();
  args[6] = "12";  // chips
  bool resized = false;
  const PtyRun r = RunOnPty(args, "xterm", 100, [&](const std::string& out, int master) {
    if (out.find(" chip 1 ") == std::string::npos) return false;
    winsize ws{};
    ws.ws_col = 40;
    ws.ws_row = 40;
    resized = ioctl(master, TIOCSWINSZ, &ws) == 0;
    return true;
  });
  ASSERT_TRUE(resized);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  // The last block, before the totals line.
  const std::size_t last = r.out.rfind("\x1b[J");
  ASSERT_NE(last, std::string::npos);
  const std::size_t totals = r.out.find("totals:", last);
  ASSERT_NE(totals, std::string::npos) << r.out;
  const std::string block = r.out.substr(last + 3, totals - last - 3);
  EXPECT_LE(WidestRow(block), 40) << block;
  EXPECT_NE(block.find("sim-1"), std::string::npos) << block;
}

TEST(CliTerminal, FitToWidthCountsColumnsNotBytes) {
  struct Case {
    std::string line;
    int columns;
    std::string fitted;
  };
  const Case cases[] = {
      {"abcdef", 4, "abcd"},
      {"abc", 0, "abc"},
      {"abc", 3, "abc"},
      {"\x1b[32mgreen\x1b[0m tail", 3, "\x1b[32mgre\x1b[0m"},                // the colour cut off is reset
      {"\x1b[31mred\x1b[0m", 3, "\x1b[31mred\x1b[0m"},                        // fits: left alone
      {"--> 升级开始", 8, "--> 升级"},                                         // wide characters take two
      {"--> 升级开始", 9, "--> 升级"},                                         // half of one does not fit
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cli::FitToWidth(c.line, c.columns), c.fitted) << c.line;
    if (c.columns > 0) {
      EXPECT_LE(cli::DisplayWidth(cli::FitToWidth(c.line, c.columns)), c.columns);
    }
  }
  EXPECT_EQ(cli::DisplayWidth("\x1b[31m升级\x1b[0m ok"), 7);
}

}  // namespace
}  // namespace nrflash
