// SPDX-License-Identifier: MIT
#include "core/LogLine.h"

#include <cstdarg>
#include <cstdio>

namespace nrflash {

std::uint32_t ColourRefOf(LogColour colour) {
  return colour == LogColour::Red ? kRedColourRef : kNormalColourRef;
}

Rgb RgbOf(LogColour colour) {
  const std::uint32_t ref = ColourRefOf(colour);
  return Rgb{static_cast<std::uint8_t>(ref & 0xFF), static_cast<std::uint8_t>((ref >> 8) & 0xFF),
             static_cast<std::uint8_t>((ref >> 16) & 0xFF)};
}

std::string_view CutUtf8(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  std::size_t end = maxBytes;
  // Step back over continuation bytes (10xxxxxx) to the start of the
  // character that would be split, and cut before it. A sequence is at most
  // four bytes long; past that the text is not UTF-8 and is cut as it is.
  auto continuation = [&](std::size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
  for (int back = 0; back < 3 && end > 0 && continuation(end); ++back) --end;
  if (continuation(end)) end = maxBytes;
  return text.substr(0, end);
}

std::string LogLineText(const std::tm& localTime, std::string_view message) {
  char stamp[16];
  std::size_t n = std::strftime(stamp, sizeof stamp, " %H:%M:%S", &localTime);
  std::string line(stamp, n);  // an unformattable time leaves the stamp empty
  line += CutUtf8(message, kMaxLogMessageBytes);
  return line;
}

std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int needed = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out;
  if (needed > 0) {
    out.resize(static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<std::size_t>(needed));
  }
  va_end(args);
  return out;
}

Logger::Logger(LogSink& sink, LocalClock clock) : sink_(sink), clock_(std::move(clock)) {}

void Logger::Line(const Text& message, LogColour colour) {
  sink_.AppendLine(LogEntry{clock_(), colour, message});
}

std::string LogEntry::Line() const { return LogLineText(time, message.str()); }

std::string ShownMessage(const LogEntry& entry, const TextLookup& lookup) {
  if (!lookup) return std::string(CutUtf8(entry.message.str(), kMaxLogMessageBytes));
  return std::string(CutUtf8(entry.message.Render(lookup), kMaxLogMessageBytes));
}

std::string ShownLine(const LogEntry& entry, const TextLookup& lookup) {
  return LogLineText(entry.time, {}) + ShownMessage(entry, lookup);
}

std::tm Logger::SystemLocalTime() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return local;
}

}  // namespace nrflash
