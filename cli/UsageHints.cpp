// SPDX-License-Identifier: MIT
#include "cli/UsageHints.h"

#include <algorithm>
#include <numeric>

#include "cli/ExitCodes.h"

namespace nrflash::cli {
namespace {

// Words the reply to a command line that ran no command, and the exit code list for the help text.
// NoCommandMessage takes the first non-empty leftover word and measures its edit distance to each
// command name, suggesting the nearest if it is close enough and listing the names otherwise. The
// distance counts bytes and keeps a single row of the table, overwritten for each letter of the
// first word.
std::size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), std::size_t{0});
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // Saved before it is overwritten: the next column needs the previous row's value as its
      // diagonal.
      const std::size_t above = row[j];
      // The cheapest of dropping a letter, adding one, or replacing one (free when equal).
      // "progam" against "program" comes to 1.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : ", ") + w;
  return text;
}

}  // namespace

std::string NoCommandMessage(const std::vector<std::string>& leftover, const std::vector<std::string>& commands) {
  // Skipping empty words also guarantees that the word has a first character to test below.
  const auto word = std::find_if(leftover.begin(), leftover.end(), [](const std::string& w) { return !w.empty(); });
  if (word == leftover.end()) return "a command is required: " + Joined(commands);
  if ((*word)[0] == '-') return "unknown option '" + *word + "'; the commands are: " + Joined(commands);

  std::string closest;
  std::size_t best = std::string::npos;
  for (const std::string& name : commands) {
    const std::size_t d = EditDistance(*word, name);
    // Strictly less, so the earlier command wins a tie.
    if (d < best) {
      best = d;
      closest = name;
    }
  }
  // A slip of a letter or two, not a different word.
  if (best <= std::max<std::size_t>(1, closest.size() / 3))
    return "unknown command '" + *word + "'; did you mean '" + closest + "'?";
  // Reached when the nearest name is too far off: a four-letter name allows 1 edit, a seven-letter
  // one 2. With no commands, best is still npos and ends here too.
  return "unknown command '" + *word + "'; the commands are: " + Joined(commands);
}

// Codes come from the constants except 143 (128 + 15) and 129 (128 + 1), which are written into
// the text.
std::string ExitCodesHelp() {
  return "Exit codes:\n"
         "  " + std::to_string(kExitOk) + "    success\n"
         "  " + std::to_string(kExitOperationFailed) + "    the operation failed (the log says why)\n"
         "  " + std::to_string(kExitFileError) + "    a file could not be used\n"
         "  " + std::to_string(kExitPortError) + "    the port or device could not be opened or went away\n"
         "  " + std::to_string(kExitStoredNoTarget) + "    the image was stored in the downloader or programmer, no target written\n"
         "  " + std::to_string(kExitUnsupported) + "    not supported on this system (the USB programmer on Windows)\n"
         "  " + std::to_string(kExitUsage) + "   usage error\n"
         "  128+N stopped by signal N: " + std::to_string(kExitCancelled) + " Ctrl-C, 143 SIGTERM, 129 SIGHUP\n";
}

}  // namespace nrflash::cli
