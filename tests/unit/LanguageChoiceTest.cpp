// SPDX-License-Identifier: MIT
// The language asked for by name and by the environment.
#include <gtest/gtest.h>

#include "core/LanguageChoice.h"
#include "tests/support/Environment.h"

namespace nrflash {
namespace {

// Checks how a language is picked, first from a single name and then from the environment
// variables. Names match whatever their case, surrounding spaces or region and encoding suffix,
// but a bare prefix such as "e" or a longer word such as "eng" gives no language. The environment
// test changes process-wide variables step by step, so its order matters.
TEST(LanguageChoice, Names) {
  const struct {
    const char* name;
    std::optional<Language> language;
  } cases[] = {
      {"en", Language::English},      {"EN_gb.UTF-8", Language::English}, {" English ", Language::English},
      {"en-US", Language::English},   {"zh", Language::Chinese},          {"zh_CN.UTF-8", Language::Chinese},
      {"Chinese", Language::Chinese}, {"eng", std::nullopt},              {"e", std::nullopt},
      {"", std::nullopt},             {"C", std::nullopt},                {"de_DE.UTF-8", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(LanguageNamed(c.name), c.language) << c.name;
}

TEST(LanguageChoice, EnvironmentOrder) {
  // An inherited value would outrank the two variables set next.
  test::UnsetEnv("NRFLASH_LANG");
  test::SetEnv("LANGUAGE", "en_US:zh_CN");
  test::SetEnv("LANG", "zh_CN.UTF-8");
  EXPECT_EQ(LanguageFromEnvironment(true), Language::English);   // LANGUAGE's first entry
  EXPECT_EQ(LanguageFromEnvironment(false), Language::Chinese);  // the CLI follows NRFLASH_LANG only
  test::SetEnv("NRFLASH_LANG", "en");
  EXPECT_EQ(LanguageFromEnvironment(false), Language::English);
  // NRFLASH_LANG wins even when the argument lets LANGUAGE count, which still says en_US here.
  test::SetEnv("NRFLASH_LANG", "zh");
  EXPECT_EQ(LanguageFromEnvironment(true), Language::Chinese);
  test::UnsetEnv("NRFLASH_LANG");
  test::UnsetEnv("LANGUAGE");
  test::SetEnv("LANG", "en_GB.UTF-8");
  EXPECT_EQ(LanguageFromEnvironment(true), Language::English);
  // With none of the three variables set, the answer falls back to Chinese.
  test::UnsetEnv("LANG");
  EXPECT_EQ(LanguageFromEnvironment(true), Language::Chinese);
}

}  // namespace
}  // namespace nrflash
