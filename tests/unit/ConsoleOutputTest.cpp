// SPDX-License-Identifier: MIT
// nrflash-cli's text output: the UTF-8 bytes as they are into a file (on
// Windows too: only a console takes UTF-16), a write that fails said so, and
// a terminal told from a file.
#include "cli/ConsoleOutput.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <string>

namespace nrflash::cli {
namespace {

std::string Contents(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  return out;
}

TEST(ConsoleOutput, WritesTheBytesAsTheyAre) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  const std::string longPart(5000, 'x');
  EXPECT_TRUE(WriteText(f, "--> 烧录器断开连接，下载失败!\n"));
  EXPECT_TRUE(PrintText(f, "\x1b[31m%s %d%% %s\x1b[0m\n", "端口", 42, longPart.c_str()));
  EXPECT_TRUE(WriteText(f, ""));
  EXPECT_EQ(Contents(f), "--> 烧录器断开连接，下载失败!\n\x1b[31m端口 42% " + longPart + "\x1b[0m\n");
  EXPECT_FALSE(IsTerminal(f));
  EXPECT_FALSE(TerminalTakesEscapes(f));
  EXPECT_EQ(TerminalColumns(f), 0);
  std::fclose(f);
}

#ifndef _WIN32
TEST(ConsoleOutput, AWriteThatFailsSaysSo) {
  std::FILE* full = std::fopen("/dev/full", "w");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  std::setvbuf(full, nullptr, _IONBF, 0);
  EXPECT_FALSE(WriteText(full, "text"));
  EXPECT_FALSE(PrintText(full, "%s", "text"));
  std::fclose(full);
}

TEST(ConsoleOutput, ATerminalAndItsWidth) {
  int master = -1, slave = -1;
  winsize size{};
  size.ws_col = 97;
  size.ws_row = 30;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
  std::FILE* out = fdopen(slave, "w");
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(IsTerminal(out));
  EXPECT_TRUE(TerminalTakesEscapes(out));
  EXPECT_EQ(TerminalColumns(out), 97);
  size.ws_col = 41;
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
  EXPECT_EQ(TerminalColumns(out), 41);
  std::fclose(out);
  close(master);
}
#endif

}  // namespace
}  // namespace nrflash::cli
