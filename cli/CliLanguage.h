// SPDX-License-Identifier: MIT
// The language of nrflash-cli's log lines and messages: `--lang en|zh`
// (anywhere on the command line), else NRFLASH_LANG; Chinese, as the texts
// are written, by default.
#pragma once

#include <optional>
#include <string>

#include "core/LanguageChoice.h"
#include "core/LogLine.h"

namespace nrflash::cli {

// The value of --lang in argv, if given ("--lang en" or "--lang=en").
std::optional<std::string> LangArgument(int argc, char** argv);

// Loads the catalogue of `language` for the whole run; false when it is missing.
bool UseLanguage(Language language);

// The lookup every output of the run goes through (empty: Chinese as written).
const TextLookup& OutputLookup();
// `text` / a log line as this run prints it.
std::string Shown(const Text& text);
inline std::string Shown(const LogEntry& entry) { return ShownLine(entry, OutputLookup()); }
inline std::string ShownMessage(const LogEntry& entry) { return nrflash::ShownMessage(entry, OutputLookup()); }

}  // namespace nrflash::cli
