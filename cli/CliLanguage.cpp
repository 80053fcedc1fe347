// SPDX-License-Identifier: MIT
#include "cli/CliLanguage.h"

#include <cstring>

#include "core/EnglishCatalogue.h"

namespace nrflash::cli {
namespace {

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
  // English: the table built into the program from translations/nrflash_en.ts.
  if (EnglishCatalogue().size() == 0) {
    RunLookup() = {};
    return false;
  }
  RunLookup() = EnglishLookup();
  return true;
}

const TextLookup& OutputLookup() { return RunLookup(); }

std::string Shown(const Text& text) { return text.Render(OutputLookup()); }

}  // namespace nrflash::cli
