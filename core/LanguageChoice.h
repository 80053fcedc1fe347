// SPDX-License-Identifier: MIT
// Which language the tool speaks: chosen from the command line or the
// environment, below the window and the command-line tool alike. Loading
// the chosen language's catalogue is the front end's business.
#pragma once

#include <optional>
#include <string_view>

namespace nrflash {

enum class Language { Chinese, English };

// "en", "en_GB.UTF-8", "English" -> English; "zh", "zh_CN.UTF-8", "Chinese"
// -> Chinese; anything else -> nothing.
std::optional<Language> LanguageNamed(std::string_view name);

// The language the environment asks for: NRFLASH_LANG, else (when
// `followLocale`, as the window does) the first entry of LANGUAGE, else
// LANG. Chinese unless one of them asks for English.
Language LanguageFromEnvironment(bool followLocale);

}  // namespace nrflash
