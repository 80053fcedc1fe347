// SPDX-License-Identifier: MIT
// The touch session file: what the tool received from the debug board, with
// arrival times, and what it sent, so a session can be replayed through the
// same parser later. Text, one event per line, UTF-8/ASCII:
//
//   nrflash-touch-session 1          the header: format name and version
//   # anything                       a comment (also blank lines)
//   <ms> open <baud>                 the link was opened at <baud>
//   <ms> close                       the link was closed
//   <ms> rx <hex>                    bytes received (1 to 1024, upper or lower case)
//   <ms> tx <hex>                    bytes sent (a command frame)
//
// <ms> is the time since the recording began in whole milliseconds (decimal,
// at most 2^53) and never decreases from one event to the next. Fields are
// separated by one space; a line ends in LF or CR LF and holds at most 4096
// characters. A reader refuses anything else with the line and the reason:
// replay files come from other people and other machines.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nrflash {

inline constexpr const char* kTouchSessionHeader = "nrflash-touch-session 1";
inline constexpr int kTouchSessionVersion = 1;
inline constexpr std::size_t kTouchSessionMaxLine = 4096;
inline constexpr std::size_t kTouchSessionMaxBytes = 1024;  // bytes in one rx / tx event
inline constexpr std::uint64_t kTouchSessionMaxTime = 1ull << 53;
// Readers refuse larger files: about 20 hours of polls at 10 Hz.
inline constexpr long long kTouchSessionMaxFileBytes = 512ll << 20;

enum class TouchSessionEventKind { Open, Close, Rx, Tx };

struct TouchSessionEvent {
  std::uint64_t ms = 0;
  TouchSessionEventKind kind = TouchSessionEventKind::Rx;
  std::uint32_t baud = 0;           // open
  std::vector<std::uint8_t> bytes;  // rx, tx
  friend bool operator==(const TouchSessionEvent&, const TouchSessionEvent&) = default;
};

struct TouchSessionParse {
  std::vector<TouchSessionEvent> events;
  std::size_t errorLine = 0;  // 1-based; 0: no error
  std::string error;          // why the file was refused (English)
  bool Ok() const { return errorLine == 0; }
};

// Reads a whole session file.
TouchSessionParse ParseTouchSession(std::string_view text);

// The header line and one event's line, each with its LF.
std::string TouchSessionHeaderLine();
std::string TouchSessionLine(const TouchSessionEvent& event);

}  // namespace nrflash

namespace nrflash {

// Writes a session as it happens: the header at once, then one line per
// event through `write`. Received chunks longer than an event may hold are
// split.
class TouchSessionRecorder {
 public:
  using WriteFn = std::function<void(std::string_view text)>;
  explicit TouchSessionRecorder(WriteFn write);

  void Opened(std::uint64_t ms, std::uint32_t baud);
  void Closed(std::uint64_t ms);
  void Received(std::uint64_t ms, std::span<const std::uint8_t> bytes);
  void Sent(std::uint64_t ms, std::span<const std::uint8_t> bytes);

 private:
  void Bytes(std::uint64_t ms, TouchSessionEventKind kind, std::span<const std::uint8_t> bytes);
  WriteFn write_;
  std::uint64_t last_ = 0;
};

}  // namespace nrflash
