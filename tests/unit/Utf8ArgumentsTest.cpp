// SPDX-License-Identifier: MIT
// nrflash-cli takes its arguments and environment as UTF-8 on every system:
// a file or folder with Chinese letters in its name reaches the commands
// intact on Windows too, where main() and getenv() get the ANSI code page.
#include "cli/Utf8Arguments.h"

#include <gtest/gtest.h>

#include "tests/support/Environment.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace nrflash::cli {
namespace {

const std::string kFolder = "/tmp/固件 v1";

TEST(Utf8Arguments, ArgvPointsIntoTheArgumentsAndEndsWithNull) {
  std::vector<std::string> arguments{"nrflash-cli", "load", "固件.hex"};
  std::vector<char*> argv = ArgvOf(arguments);
  ASSERT_EQ(argv.size(), 4u);
  EXPECT_EQ(std::string(argv[2]), "固件.hex");
  EXPECT_EQ(argv[3], nullptr);
  const std::vector<std::string> back = Utf8Arguments(3, argv.data());
#ifndef _WIN32
  EXPECT_EQ(back, arguments);  // Linux: the bytes as they came
#else
  EXPECT_FALSE(back.empty());  // Windows: this test program's own command line
#endif
}

TEST(Utf8Arguments, EnvironmentValuesAsUtf8AndUnsetAsNothing) {
  test::UnsetEnv("NRFLASH_TEST_UTF8");
  EXPECT_EQ(Utf8Environment("NRFLASH_TEST_UTF8"), std::nullopt);
#ifdef _WIN32
  // Set as Windows programs set it: wide, not in any code page.
  ASSERT_TRUE(SetEnvironmentVariableW(L"NRFLASH_TEST_UTF8", L"C:\\\x56fa\x4ef6 v1"));
  EXPECT_EQ(Utf8Environment("NRFLASH_TEST_UTF8"), std::optional<std::string>("C:\\固件 v1"));
  ASSERT_TRUE(SetEnvironmentVariableW(L"NRFLASH_TEST_UTF8", nullptr));
#else
  test::SetEnv("NRFLASH_TEST_UTF8", kFolder.c_str());
  EXPECT_EQ(Utf8Environment("NRFLASH_TEST_UTF8"), std::optional<std::string>(kFolder));
  test::UnsetEnv("NRFLASH_TEST_UTF8");
#endif
}

#ifdef _WIN32
TEST(Utf8Arguments, AWideCommandLineSplitsAsTheRuntimeSplitsIt) {
  struct Case {
    const wchar_t* line;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {L"nrflash-cli.exe load \"C:\\\x56fa\x4ef6 v1.hex\" --model NR7QKM1014",
       {"nrflash-cli.exe", "load", "C:\\固件 v1.hex", "--model", "NR7QKM1014"}},
      {L"\"C:\\Program Files\\nrflash\\nrflash-cli.exe\" program a\\\\\"b c\" --port COM12",
       {"C:\\Program Files\\nrflash\\nrflash-cli.exe", "program", "a\\b c", "--port", "COM12"}},
      {L"nrflash-cli.exe \"\" x", {"nrflash-cli.exe", "", "x"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ArgumentsFromCommandLine(c.line), c.words);
}
#endif

}  // namespace
}  // namespace nrflash::cli
