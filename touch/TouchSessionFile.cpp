// SPDX-License-Identifier: MIT
#include "touch/TouchSessionFile.h"

#include <algorithm>
#include <charconv>

namespace nrflash {
namespace {

// Maps a digit of either case to 0..15 and everything else to -1, so a caller tells a bad
// character by the sign alone.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Splits off the text up to the next space; `rest` keeps what follows it.
std::string_view Field(std::string_view& rest) {
  // Two spaces in a row give an empty field, which the callers then refuse as a missing number,
  // kind or hex string. With no space left, the whole remainder is the field and `rest` becomes
  // empty.
  const std::size_t space = rest.find(' ');
  const std::string_view f = rest.substr(0, space);
  rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
  return f;
}

template <typename T>
std::optional<T> Decimal(std::string_view text) {
  // The largest 64-bit value, 18446744073709551615, has 20 digits, so longer text cannot be a
  // valid number here unless it is padded with zeros, and that is refused too.
  if (text.empty() || text.size() > 20) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too large for T is an error, not a wrapped value: 4294967296 read as a 32-bit field
  // gives nullopt.
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Parses one event line; an empty string when it is sound, else the reason.
std::string ParseEvent(std::string_view line, TouchSessionEvent& ev) {
  std::string_view rest = line;
  const auto ms = Decimal<std::uint64_t>(Field(rest));
  if (!ms || *ms > kTouchSessionMaxTime) return "expected a time in milliseconds first";
  ev.ms = *ms;
  const std::string_view kind = Field(rest);
  if (kind == "open") {
    const auto baud = Decimal<std::uint32_t>(Field(rest));
    if (!baud || *baud == 0 || *baud > 4000000) return "expected a baud rate after 'open'";
    ev.kind = TouchSessionEventKind::Open;
    ev.baud = *baud;
  } else if (kind == "close") {
    ev.kind = TouchSessionEventKind::Close;
  } else if (kind == "rx" || kind == "tx") {
    ev.kind = kind == "rx" ? TouchSessionEventKind::Rx : TouchSessionEventKind::Tx;
    const std::string_view hex = Field(rest);
    if (hex.empty() || hex.size() % 2 != 0) return "expected an even number of hex digits";
    // Checked before the reserve, so the length of a line cannot ask for more than one event's
    // worth of memory.
    if (hex.size() / 2 > kTouchSessionMaxBytes) return "more than 1024 bytes in one event";
    ev.bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
      const int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
      // `ev` may already hold the bytes before the bad digit; the caller drops the event whenever
      // a reason comes back.
      if (hi < 0 || lo < 0) return "not a hex digit";
      // The high digit comes first: "3F" gives 3 * 16 + 15 = 63.
      ev.bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
  } else {
    // Quotes at most 16 characters of the unknown word, which keeps the message short however long
    // the line is.
    return "unknown event '" + std::string(kind.substr(0, 16)) + "'";
  }
  if (!rest.empty()) return "unexpected text at the end of the line";
  return {};
}

}  // namespace

TouchSessionParse ParseTouchSession(std::string_view text) {
  TouchSessionParse out;
  // Every refusal goes through here: events read so far are dropped, so a caller gets either the
  // whole session or none of it. The line number must not be 0, because Ok() takes 0 for success.
  auto fail = [&out](std::size_t line, std::string why) {
    out.events.clear();
    out.errorLine = line;
    out.error = std::move(why);
    return out;
  };
  std::size_t lineNo = 0;
  bool header = false;
  std::uint64_t last = 0;
  while (!text.empty()) {
    // Comment and blank lines count too, so the reported number matches what a text editor shows.
    ++lineNo;
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    // The CR goes before the length check and so does not count towards the limit.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kTouchSessionMaxLine) return fail(lineNo, "line longer than 4096 characters");
    // The header has to be the very first line; even a comment or blank line ahead of it is
    // refused.
    if (!header) {
      // Searching backwards from position 0 is a plain prefix test. The prefix is 22 characters
      // long with its space, which is the offset the version is read from below.
      if (line.rfind("nrflash-touch-session ", 0) != 0) return fail(lineNo, "not a touch session file");
      const auto version = Decimal<std::uint32_t>(line.substr(22));
      if (!version) return fail(lineNo, "not a touch session file");
      if (*version != kTouchSessionVersion)
        return fail(lineNo, "format version " + std::to_string(*version) + " is not supported (this tool reads 1)");
      header = true;
      continue;
    }
    if (line.empty() || line.front() == '#') continue;
    TouchSessionEvent ev;
    if (std::string why = ParseEvent(line, ev); !why.empty()) return fail(lineNo, std::move(why));
    // Equal times pass; a chunk that the recorder splits produces several lines with the same
    // time.
    if (ev.ms < last) return fail(lineNo, "time goes backwards");
    last = ev.ms;
    out.events.push_back(std::move(ev));
  }
  if (!header) return fail(1, "empty file");
  return out;
}

std::string TouchSessionHeaderLine() { return std::string(kTouchSessionHeader) + "\n"; }

// The counterpart of ParseEvent: it writes the fields that the event's kind uses and ignores the
// others, so a baud on an rx event is lost. The caller must keep `bytes` between 1 and
// kTouchSessionMaxBytes for the line to be readable again.
std::string TouchSessionLine(const TouchSessionEvent& event) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string line = std::to_string(event.ms);
  switch (event.kind) {
    case TouchSessionEventKind::Open:
      line += " open " + std::to_string(event.baud);
      break;
    case TouchSessionEventKind::Close:
      line += " close";
      break;
    case TouchSessionEventKind::Rx:
    case TouchSessionEventKind::Tx:
      line += event.kind == TouchSessionEventKind::Rx ? " rx " : " tx ";
      for (std::uint8_t b : event.bytes) {
        line += kHex[b >> 4];
        line += kHex[b & 0x0F];
      }
      break;
  }
  line += '\n';
  return line;
}

}  // namespace nrflash

namespace nrflash {

TouchSessionRecorder::TouchSessionRecorder(WriteFn write) : write_(std::move(write)) {
  // The header is written during construction, so `write` must be callable and its target ready by
  // then.
  write_(TouchSessionHeaderLine());
}

// Times never go backwards in the file, whatever the caller's clock did.
void TouchSessionRecorder::Opened(std::uint64_t ms, std::uint32_t baud) {
  // A time behind the last one is raised to it: after an event at 500, one at 480 is written as
  // 500. ParseTouchSession would refuse the whole file otherwise.
  last_ = std::max(last_, ms);
  write_(TouchSessionLine({last_, TouchSessionEventKind::Open, baud, {}}));
}

void TouchSessionRecorder::Closed(std::uint64_t ms) {
  last_ = std::max(last_, ms);
  write_(TouchSessionLine({last_, TouchSessionEventKind::Close, 0, {}}));
}

void TouchSessionRecorder::Received(std::uint64_t ms, std::span<const std::uint8_t> bytes) {
  Bytes(ms, TouchSessionEventKind::Rx, bytes);
}

void TouchSessionRecorder::Sent(std::uint64_t ms, std::span<const std::uint8_t> bytes) {
  Bytes(ms, TouchSessionEventKind::Tx, bytes);
}

void TouchSessionRecorder::Bytes(std::uint64_t ms, TouchSessionEventKind kind, std::span<const std::uint8_t> bytes) {
  last_ = std::max(last_, ms);
  // An empty span writes no line, as an rx or tx without digits could not be read back. 2500 bytes
  // become events of 1024, 1024 and 452 bytes, all at the same time; 1024 bytes take 2048 digits,
  // well within the line limit.
  while (!bytes.empty()) {
    const std::size_t n = std::min(bytes.size(), kTouchSessionMaxBytes);
    write_(TouchSessionLine({last_, kind, 0, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n))}));
    bytes = bytes.subspan(n);
  }
}

}  // namespace nrflash
