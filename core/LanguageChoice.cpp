// SPDX-License-Identifier: MIT
#include "core/LanguageChoice.h"

#include <cctype>
#include <cstdlib>
#include <string>

namespace nrflash {
namespace {

// Takes a view and narrows it from both ends, so only the trimmed part is copied and lowered;
// all-blank text gives an empty string.
std::string Lower(std::string_view text) {
  // Trimmed of blanks, ASCII letters lowered (language tags are ASCII).
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::optional<Language> LanguageNamed(std::string_view name) {
  const std::string n = Lower(name);
  auto is = [&](std::string_view code, std::string_view word) {
    if (n == code || n == word) return true;
    // A longer name matches only when a separator follows the code: "en_gb" passes, "eng" fails on
    // its 'g'. The size test also keeps n[code.size()] in range.
    if (n.size() <= code.size() || n.compare(0, code.size(), code) != 0) return false;
    const char next = n[code.size()];
    return next == '_' || next == '-' || next == '.';
  };
  if (is("en", "english")) return Language::English;
  if (is("zh", "chinese")) return Language::Chinese;
  return std::nullopt;
}

Language LanguageFromEnvironment(bool followLocale) {
  auto asked = [](const char* variable) -> std::optional<Language> {
    const char* value = std::getenv(variable);
    if (!value || !*value) return std::nullopt;
    std::string_view v(value);
    // Without a ':' find gives npos and substr keeps the whole value; "en_GB:zh" becomes "en_GB".
    v = v.substr(0, v.find(':'));  // LANGUAGE is a list; its first entry wins
    return LanguageNamed(v);
  };
  // An unset, empty or unrecognised value, such as "fr", gives nothing here, so the search moves
  // on to the next source.
  if (auto l = asked("NRFLASH_LANG")) return *l;
  if (!followLocale) return Language::Chinese;
  if (auto l = asked("LANGUAGE")) return *l;
  if (auto l = asked("LANG")) return *l;
  return Language::Chinese;
}

}  // namespace nrflash
