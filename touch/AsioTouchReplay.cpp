// SPDX-License-Identifier: MIT
#include "touch/AsioTouchReplay.h"

#include <asio/post.hpp>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/Utf8Path.h"

namespace nrflash {

// Loads a recorded touch session from disk and replays it on an asio loop. Loading gives either
// the parsed events or a reason, with a line number when the parser refused the text. Replay goes
// in rounds: Schedule queues one callback, which runs Advance, which queues the next until the
// events run out or Stop is called. Start and Stop both raise generation_, so callbacks queued
// before them do nothing.
TouchSessionFileLoad LoadTouchSessionFile(const std::string& path) {
  TouchSessionFileLoad out;
  const std::filesystem::path file = PathFromUtf8(path);
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) {
    out.error = std::generic_category().message(EISDIR);
    return out;
  }
  errno = 0;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    out.error = std::generic_category().message(errno != 0 ? errno : ENOENT);
    return out;
  }
  const auto size = std::filesystem::file_size(file, ec);
  if (!ec && size > static_cast<std::uintmax_t>(kTouchSessionMaxFileBytes)) {
    out.error = "larger than " + std::to_string(kTouchSessionMaxFileBytes >> 20) + " MB";
    return out;
  }
  std::string bytes;
  bytes.reserve(ec ? 0 : static_cast<std::size_t>(size));
  char chunk[65536];
  // The last short read fails the stream but still delivers bytes, so gcount decides: 70000 bytes
  // arrive as 65536 and then 4464.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > static_cast<std::size_t>(kTouchSessionMaxFileBytes)) {
      out.error = "larger than " + std::to_string(kTouchSessionMaxFileBytes >> 20) + " MB";
      return out;
    }
  }
  if (in.bad()) {
    out.error = std::generic_category().message(EIO);
    return out;
  }
  TouchSessionParse parsed = ParseTouchSession(bytes);
  if (!parsed.Ok()) {
    out.error = parsed.error;
    out.line = parsed.errorLine;
    return out;
  }
  out.events = std::move(parsed.events);
  return out;
}

AsioTouchReplay::AsioTouchReplay(asio::io_context& io, std::vector<TouchSessionEvent> events, double speed)
    : io_(io), replay_(std::move(events), *this), speed_(speed), timer_(io) {}

AsioTouchReplay::~AsioTouchReplay() { Stop(); }

void AsioTouchReplay::Start() {
  start_ = replay_.NextTime();
  clock_ = std::chrono::steady_clock::now();
  running_ = true;
  ++generation_;
  Schedule();
}

void AsioTouchReplay::Stop() {
  running_ = false;
  ++generation_;
  timer_.cancel();
}

void AsioTouchReplay::Schedule() {
  auto due = [this, generation = generation_, alive = std::weak_ptr<char>(alive_)] {
    // The weak pointer is tested before any member is touched, because a posted callback cannot be
    // cancelled and may run after the object is gone.
    if (alive.expired() || generation != generation_ || !running_) return;
    Advance();
  };
  if (speed_ > 0) {
    timer_.expires_after(std::chrono::milliseconds(10));
    timer_.async_wait([due](const asio::error_code& ec) {
      if (!ec) due();
    });
  } else {
    asio::post(io_, due);
  }
}

void AsioTouchReplay::Advance() {
  if (speed_ > 0) {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - clock_).count();
    // Taken from the whole elapsed time, so late ticks add no drift: at speed 2, 150 ms after a
    // start at 1000 gives 1300.
    replay_.AdvanceTo(start_ + static_cast<std::uint64_t>(static_cast<double>(elapsed) * speed_));
  } else {
    for (int i = 0; i < 5000 && replay_.Step(); ++i) {
    }
  }
  if (!running_) return;  // stopped from a poll's listener
  if (replay_.Done()) {
    // Cleared before the callback, so that it sees Running() as false and may call Start again.
    running_ = false;
    if (finished_) finished_();
    return;
  }
  Schedule();
}

}  // namespace nrflash
