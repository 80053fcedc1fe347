// SPDX-License-Identifier: MIT
#include "core/Text.h"

namespace nrflash {

// Members are initialised in declaration order, source_ before filled_, so filled_ copies the
// stored text and not the moved-from argument.
Text::Text(std::string source) : source_(std::move(source)), filled_(source_) {}

Text Text::Format(const char* pattern, std::initializer_list<Text> parts) {
  Text t(pattern);
  t.parts_.assign(parts.begin(), parts.end());
  std::vector<std::string> filled;
  // Each part already holds its own filled-in text, so nested Formats need no recursion here.
  for (const Text& p : t.parts_) filled.push_back(p.filled_);
  t.filled_ = t.Fill(t.source_, filled);
  return t;
}

Text Text::Counted(const char* pattern, long long count, std::initializer_list<Text> parts) {
  Text t(pattern);
  t.count_ = count;
  t.parts_.assign(parts.begin(), parts.end());
  std::vector<std::string> filled;
  for (const Text& p : t.parts_) filled.push_back(p.filled_);
  t.filled_ = t.Fill(t.source_, filled);
  return t;
}

Text Text::Value(std::string value) {
  Text t(std::move(value));
  t.value_ = true;
  return t;
}

// %1 ... %9 take the parts and %n the count of a counted text; any other %
// stays as it is.
std::string Text::Fill(const std::string& pattern, const std::vector<std::string>& parts) const {
  std::string out;
  out.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
      const auto n = static_cast<std::size_t>(pattern[i + 1] - '1');
      // A number without a part falls through and is copied literally: "%3" with two parts stays
      // "%3". Only one digit is read, so "%12" is part 1 followed by '2'.
      if (n < parts.size()) {
        // Inserted text is not scanned again, so a path containing "%1" survives unchanged.
        out += parts[n];
        ++i;
        continue;
      }
    }
    if (c == '%' && count_ && i + 1 < pattern.size() && pattern[i + 1] == 'n') {
      out += std::to_string(*count_);
      ++i;
      continue;
    }
    out += c;
  }
  return out;
}

std::string Text::Render(const TextLookup& lookup) const {
  if (!lookup) return filled_;
  // A value skips the lookup, even if the catalogue happens to hold the same text.
  if (value_) return source_;
  const std::string pattern = count_ ? lookup(source_, *count_) : lookup(source_);
  if (parts_.empty() && !count_) return pattern;
  std::vector<std::string> shown;
  // Parts render themselves through the same lookup, so nested patterns are translated at every
  // depth before being filled in.
  for (const Text& p : parts_) shown.push_back(p.Render(lookup));
  return Fill(pattern, shown);
}

}  // namespace nrflash
