// SPDX-License-Identifier: MIT
#include "cli/ConsoleOutput.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace nrflash::cli {
namespace {

#ifdef _WIN32

// The console `out` writes to; nothing when it goes to a file or a pipe.
HANDLE ConsoleOf(std::FILE* out) {
  const int fd = _fileno(out);
  if (fd < 0) return nullptr;
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return nullptr;
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) ? handle : nullptr;
}

// UTF-8 as UTF-16 (a malformed sequence becomes U+FFFD); false when it
// cannot be converted.
bool Utf16(std::string_view text, std::wstring& wide) {
  wide.clear();
  if (text.empty()) return true;
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return false;
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  if (length <= 0) return false;
  wide.resize(static_cast<std::size_t>(length));
  return MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length) == length;
}

bool WriteToConsole(HANDLE console, std::string_view text) {
  std::wstring wide;
  if (!Utf16(text, wide)) return false;
  // In pieces: older consoles refuse one write larger than their buffer.
  constexpr std::size_t kPiece = 8192;
  for (std::size_t at = 0; at < wide.size();) {
    std::size_t n = std::min(kPiece, wide.size() - at);
    // Never part a surrogate pair.
    if (at + n < wide.size() && wide[at + n - 1] >= 0xD800 && wide[at + n - 1] <= 0xDBFF) --n;
    DWORD written = 0;
    if (!WriteConsoleW(console, wide.data() + at, static_cast<DWORD>(n), &written, nullptr) || written == 0) return false;
    at += written;
  }
  return true;
}

// The console modes this program changed, put back as it ends, so that the
// console is left as it was found.
class ConsoleModes {
 public:
  ~ConsoleModes() {
    for (const auto& [console, mode] : saved_) SetConsoleMode(console, mode);
  }
  bool TurnOn(HANDLE console, DWORD flags) {
    DWORD mode = 0;
    if (!GetConsoleMode(console, &mode)) return false;
    if ((mode & flags) == flags) return true;
    if (!SetConsoleMode(console, mode | flags)) return false;
    saved_.emplace_back(console, mode);
    return true;
  }

 private:
  std::vector<std::pair<HANDLE, DWORD>> saved_;
};

#endif

}  // namespace

bool WriteText(std::FILE* out, std::string_view text) {
#ifdef _WIN32
  if (HANDLE console = ConsoleOf(out)) {
    // What went through stdio before comes first.
    std::fflush(out);
    return WriteToConsole(console, text);
  }
#endif
  return std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

bool PrintText(std::FILE* out, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    return false;
  }
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  text.resize(static_cast<std::size_t>(length));
  return WriteText(out, text);
}

bool IsTerminal(std::FILE* out) {
#ifdef _WIN32
  return ConsoleOf(out) != nullptr;
#else
  return isatty(fileno(out)) == 1;
#endif
}

bool TerminalTakesEscapes(std::FILE* out) {
#ifdef _WIN32
  HANDLE console = ConsoleOf(out);
  if (!console) return false;
  static ConsoleModes modes;
  return modes.TurnOn(console, ENABLE_VIRTUAL_TERMINAL_PROCESSING);
#else
  return IsTerminal(out);
#endif
}

int TerminalColumns(std::FILE* out) {
#ifdef _WIN32
  HANDLE console = ConsoleOf(out);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!console || !GetConsoleScreenBufferInfo(console, &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
#else
  winsize ws{};
  if (ioctl(fileno(out), TIOCGWINSZ, &ws) != 0) return 0;
  return ws.ws_col;
#endif
}

}  // namespace nrflash::cli
