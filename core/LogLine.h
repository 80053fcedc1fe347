// SPDX-License-Identifier: MIT
// Log lines: every step, result and failure of the tool is one time-stamped
// line, " HH:MM:SS" followed by the message, in dark green or red.
//
// The colour is part of the line a caller hands over, never a setting left
// behind for the next call, so lines from two threads cannot swap colours.
// Messages are UTF-8; one longer than kMaxLogMessageBytes is cut at a
// character boundary. Where the lines go (the window's log view, a terminal,
// a test recorder) is a LogSink.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "core/Text.h"

namespace nrflash {

enum class LogColour { Normal, Red };

// COLORREF values (0x00BBGGRR) of the two line colours.
inline constexpr std::uint32_t kNormalColourRef = 0x408000;  // RGB(0,128,64)
inline constexpr std::uint32_t kRedColourRef = 0x0000FF;     // RGB(255,0,0)

inline constexpr std::size_t kMaxLogMessageBytes = 254;

struct Rgb {
  std::uint8_t r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

std::uint32_t ColourRefOf(LogColour colour);
Rgb RgbOf(LogColour colour);

// One line as the engine said it: when, in which colour, what. Each sink
// formats it its own way (the window and the terminal as " HH:MM:SS" and
// the message, a JSON stream as fields).
struct LogEntry {
  std::tm time{};  // local time
  LogColour colour = LogColour::Normal;
  Text message = {};

  // " HH:MM:SS" and the message, cut to kMaxLogMessageBytes.
  std::string Line() const;
};

// The message in the language `lookup` gives (as it is without one), cut
// as the line is.
std::string ShownMessage(const LogEntry& entry, const TextLookup& lookup);
// " HH:MM:SS" and ShownMessage.
std::string ShownLine(const LogEntry& entry, const TextLookup& lookup);

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void AppendLine(const LogEntry& entry) = 0;
};

// Cuts `text` to at most `maxBytes` bytes without splitting a UTF-8 sequence.
std::string_view CutUtf8(std::string_view text, std::size_t maxBytes);

// " %H:%M:%S" of `localTime` followed by the (cut) message.
std::string LogLineText(const std::tm& localTime, std::string_view message);

// printf-style formatting into a std::string, for messages such as
// "--> 程序文件装载成功，校验码为：%.8x ".
// (MinGW: the C library's C99 printf, whose checks are gnu_printf's.)
#if defined(__MINGW32__)
std::string FormatText(const char* format, ...) __attribute__((format(__MINGW_PRINTF_FORMAT, 1, 2)));
#else
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
#endif

// Binds a sink to a source of local time. Engines log through a Logger (or
// their host), never through a global.
class Logger {
 public:
  using LocalClock = std::function<std::tm()>;

  Logger(LogSink& sink, LocalClock clock);

  void Line(const Text& message, LogColour colour = LogColour::Normal);
  void Red(const Text& message) { Line(message, LogColour::Red); }

  static std::tm SystemLocalTime();

 private:
  LogSink& sink_;
  LocalClock clock_;
};

}  // namespace nrflash
