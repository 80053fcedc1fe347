// SPDX-License-Identifier: MIT
// The language asked for by name and by the environment.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "core/LanguageChoice.h"

namespace nrflash {
namespace {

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
  unsetenv("NRFLASH_LANG");
  setenv("LANGUAGE", "en_US:zh_CN", 1);
  setenv("LANG", "zh_CN.UTF-8", 1);
  EXPECT_EQ(LanguageFromEnvironment(true), Language::English);   // LANGUAGE's first entry
  EXPECT_EQ(LanguageFromEnvironment(false), Language::Chinese);  // the CLI follows NRFLASH_LANG only
  setenv("NRFLASH_LANG", "en", 1);
  EXPECT_EQ(LanguageFromEnvironment(false), Language::English);
  setenv("NRFLASH_LANG", "zh", 1);
  EXPECT_EQ(LanguageFromEnvironment(true), Language::Chinese);
  unsetenv("NRFLASH_LANG");
  unsetenv("LANGUAGE");
  setenv("LANG", "en_GB.UTF-8", 1);
  EXPECT_EQ(LanguageFromEnvironment(true), Language::English);
  unsetenv("LANG");
  EXPECT_EQ(LanguageFromEnvironment(true), Language::Chinese);
}

}  // namespace
}  // namespace nrflash
