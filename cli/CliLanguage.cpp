// SPDX-License-Identifier: MIT
#include "cli/CliLanguage.h"

#include <cstring>

#include "app/Language.h"

namespace nrflash::cli {
namespace {

Translations& RunTranslations() {
  static Translations translations;
  return translations;
}

TextLookup& RunLookup() {
  static TextLookup lookup;
  return lookup;
}

}  // namespace

std::optional<std::string> LangArgument(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) break;
    if (std::strcmp(argv[i], "--lang") == 0) return i + 1 < argc ? std::optional<std::string>(argv[i + 1]) : std::string();
    if (std::strncmp(argv[i], "--lang=", 7) == 0) return std::string(argv[i] + 7);
  }
  return std::nullopt;
}

bool UseLanguage(Language language) {
  // Chinese is how the texts are written; the terminal needs no catalogue.
  if (language == Language::Chinese) {
    RunLookup() = {};
    return true;
  }
  const bool loaded = RunTranslations().Load(language);
  RunLookup() = RunTranslations().Lookup();
  return loaded;
}

const TextLookup& OutputLookup() { return RunLookup(); }

std::string Shown(const Text& text) { return text.Render(OutputLookup()); }

}  // namespace nrflash::cli
