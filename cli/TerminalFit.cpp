// SPDX-License-Identifier: MIT
#include "cli/TerminalFit.h"

#include <cstdlib>
#include <cstring>

#include "cli/ConsoleOutput.h"

namespace nrflash::cli {
namespace {

// One UTF-8 sequence at `i`: its length in bytes and its code point.
std::size_t DecodeUtf8(std::string_view s, std::size_t i, char32_t* cp) {
  const auto b = static_cast<unsigned char>(s[i]);
  // The lead byte's high bits give the length: 110 starts two bytes, 1110 three, 11110 four. A
  // stray continuation byte falls through to 1, so callers still advance.
  std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
  // A sequence cut short by the end of the text counts as one byte, which keeps the loop below
  // from reading past the end.
  if (i + n > s.size()) n = 1;
  // The mask drops the length bits: for n = 3, 0xFF >> 4 keeps the low four. Bytes E4 B8 AD give
  // 0x4, then 0x138, then 0x4E2D, which Wide() counts as two columns.
  char32_t c = n == 1 ? b : (b & (0xFF >> (n + 1)));
  for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  *cp = c;
  return n;
}

bool Wide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) || (c >= 0xAC00 && c <= 0xD7A3) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) || (c >= 0x20000 && c <= 0x3FFFD);
}

// Length of the escape sequence at `i` (CSI: ESC [ parameters final byte).
std::size_t EscapeLength(std::string_view s, std::size_t i) {
  if (i + 1 >= s.size()) return 1;
  if (s[i + 1] != '[') return 2;
  std::size_t j = i + 2;
  while (j < s.size() && (static_cast<unsigned char>(s[j]) < 0x40 || static_cast<unsigned char>(s[j]) > 0x7E)) ++j;
  // An escape with no final byte takes the rest of the text, so none of it counts as columns.
  return j < s.size() ? j - i + 1 : s.size() - i;
}

}  // namespace

bool DumbTerminal() {
  const char* term = std::getenv("TERM");
  return term != nullptr && std::strcmp(term, "dumb") == 0;
}

bool CursorControl(std::FILE* out) { return IsTerminal(out) && !DumbTerminal() && TerminalTakesEscapes(out); }

int DisplayWidth(std::string_view text) {
  int width = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\x1b') {
      i += EscapeLength(text, i);
      continue;
    }
    char32_t c = 0;
    i += DecodeUtf8(text, i, &c);
    width += Wide(c) ? 2 : 1;
  }
  return width;
}

std::string FitToWidth(std::string_view line, int columns) {
  if (columns <= 0 || DisplayWidth(line) <= columns) return std::string(line);
  std::string out;
  int width = 0;
  bool escapes = false;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == '\x1b') {
      const std::size_t n = EscapeLength(line, i);
      out.append(line.substr(i, n));
      escapes = true;
      i += n;
      continue;
    }
    char32_t c = 0;
    const std::size_t n = DecodeUtf8(line, i, &c);
    const int w = Wide(c) ? 2 : 1;
    // A wide character that would straddle the edge is left out whole: at width 4 of 5 columns the
    // result stays at 4. Later escapes, resets included, are dropped too.
    if (width + w > columns) break;
    out.append(line.substr(i, n));
    width += w;
    i += n;
  }
  // Added after any copied escape, even one that was itself a reset; it takes no column.
  if (escapes) out += "\x1b[0m";
  return out;
}

}  // namespace nrflash::cli
