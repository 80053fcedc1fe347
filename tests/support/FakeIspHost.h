// SPDX-License-Identifier: MIT
// A recording ISP host with a fake clock, and a scripted peer that answers
// the frames the engine sends. Replies are delivered later through the
// clock, never from inside Send, as they would arrive from a real line.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "isp/IspEngine.h"

namespace nrflash::test {

using Bytes = std::vector<std::uint8_t>;

struct SentFrame {
  std::uint32_t at;
  Bytes bytes;
  std::uint32_t baud;  // the link's rate when it was sent (0: link closed)
  std::uint64_t doneUs = 0;  // when its last bit left (microseconds of the fake clock)
  bool keptInput = false;    // sent without the purge of unread input
};

struct LoggedLine {
  std::uint32_t at;
  LogColour colour;
  std::string text;
};

class FakeIspHost : public IspHost {
 public:
  // Answers one sent frame; returns the bytes the peer sends back.
  std::function<Bytes(const Bytes& frame)> peer = [](const Bytes&) { return Bytes{}; };
  std::uint32_t replyDelayMs = 1;
  bool openFails = false;
  bool linkFault = false;

  IspEngine* engine = nullptr;

  // Link
  bool OpenLink(const std::string&, std::uint32_t baud) override {
    opens.push_back({now, baud});
    if (openFails) return false;
    baud_ = baud;
    return true;
  }
  void CloseLink() override {
    closes.push_back(now);
    baud_ = 0;
    lineFreeUs_ = 0;
  }
  bool LinkOpen() const override { return baud_ != 0; }
  bool TakeLinkFault() override { return std::exchange(linkFault, false); }
  // Bytes take 10 bit times each at the link's rate; a send discards what
  // had not left yet, as the serial adapter's purge does.
  void Send(std::span<const std::uint8_t> bytes) override { Transmit(bytes, false); }
  void SendKeepingInput(std::span<const std::uint8_t> bytes) override { Transmit(bytes, true); }
  void Transmit(std::span<const std::uint8_t> bytes, bool keepInput) {
    Bytes frame(bytes.begin(), bytes.end());
    if (baud_ == 0) {
      sent.push_back({now, frame, baud_});
      sendsOnClosedLink++;
      linkFault = true;
      return;
    }
    const std::uint64_t nowUs = std::uint64_t{now} * 1000;
    lineFreeUs_ = nowUs + (std::uint64_t{frame.size()} * 10 * 1'000'000 + baud_ - 1) / baud_;
    sent.push_back({now, frame, baud_, lineFreeUs_, keepInput});
    Bytes reply = peer(frame);
    if (!reply.empty()) Deliver(reply, now + replyDelayMs);
  }
  bool OutputPending() const override { return baud_ != 0 && lineFreeUs_ > std::uint64_t{now} * 1000; }

  // Timers
  void StartTimer(IspTimer timer, int periodMs, bool repeat) override {
    timers_[timer] = Timer{now + static_cast<std::uint32_t>(periodMs), static_cast<std::uint32_t>(periodMs), repeat};
  }
  void StopTimer(IspTimer timer) override { timers_.erase(timer); }
  std::uint32_t NowMs() override { return now; }

  // Window
  void Log(LogColour colour, const Text& message) override {
    log.push_back({now, colour, message.str()});
  }
  void ClearLog() override {
    log.clear();
    logClears++;
  }
  void SetProgressRange(int low, int high) override { progressRange = {low, high}; }
  void SetProgress(int position) override { progress = position; }
  void PhaseProgress(IspPhase phase, int done, int total) override { phases.push_back({phase, done, total}); }
  void BusyChanged(bool busy) override { busyControls = busy; }
  std::function<void(bool viaDownloader)> onAnswered;
  void ChipAnswered(bool viaDownloader) override {
    if (onAnswered) onAnswered(viaDownloader);
    answers.push_back({now, viaDownloader});
    events.push_back("answered");
  }
  void UserCancelled() override {
    imageReleased++;
    events.push_back("cancelled");
  }
  void OperationEnded(const IspResult& r) override {
    outcomes.push_back(r.outcome);
    failures.push_back(r.failure.str());
    events.push_back("ended");
  }

  // Bytes arriving at `at` (now when 0).
  void Deliver(const Bytes& bytes, std::uint32_t at) {
    for (std::uint8_t b : bytes) pending_.push_back({at, b});
  }

  // Runs the clock until `ms` later: timers fire and bytes arrive in time
  // order (bytes first when both fall on the same millisecond).
  void Run(std::uint32_t ms) {
    const std::uint32_t end = now + ms;
    while (true) {
      std::uint32_t next = end + 1;
      for (auto& [id, t] : timers_) next = std::min(next, t.due);
      if (!pending_.empty()) next = std::min(next, pending_.front().at);
      if (next > end) break;
      now = std::max(now, next);
      if (!pending_.empty() && pending_.front().at <= now) {
        std::uint8_t b = pending_.front().byte;
        pending_.erase(pending_.begin());
        engine->OnBytes(std::span<const std::uint8_t>(&b, 1));
        continue;
      }
      for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->second.due > now) continue;
        const IspTimer id = it->first;
        if (it->second.repeat) {
          it->second.due += it->second.period;
        } else {
          timers_.erase(it);
        }
        engine->OnTimer(id);
        break;
      }
    }
    now = end;
  }

  // Runs until the operation has ended or `limitMs` passed.
  void RunUntilEnded(std::uint32_t limitMs = 60000) {
    for (std::uint32_t t = 0; t < limitMs && outcomes.empty(); t += 10) Run(10);
  }

  bool TimerRunning(IspTimer t) const { return timers_.count(t) != 0; }
  std::uint32_t LinkBaud() const { return baud_; }

  std::vector<std::string> LogTexts() const {
    std::vector<std::string> out;
    for (const auto& l : log) out.push_back(l.text);
    return out;
  }
  std::vector<std::string> RedLines() const {
    std::vector<std::string> out;
    for (const auto& l : log)
      if (l.colour == LogColour::Red) out.push_back(l.text);
    return out;
  }
  // Frames sent with this command code (ShortFrames only).
  std::vector<SentFrame> SentWithCommand(std::uint8_t code) const {
    std::vector<SentFrame> out;
    for (const auto& s : sent)
      if (s.bytes.size() >= 3 && s.bytes[0] == 0x55 && s.bytes[2] == code) out.push_back(s);
    return out;
  }

  std::uint32_t now = 1000;
  std::vector<SentFrame> sent;
  std::vector<LoggedLine> log;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> opens;  // (time, baud)
  std::vector<std::uint32_t> closes;
  std::vector<IspOutcome> outcomes;
  std::vector<std::string> failures;  // each ended operation's failure text
  struct Answer {
    std::uint32_t at;
    bool viaDownloader;
  };
  std::vector<Answer> answers;  // ChipAnswered events
  std::vector<std::string> events;  // "answered", "cancelled", "ended", in order
  struct Phase {
    IspPhase phase;
    int done, total;
  };
  std::vector<Phase> phases;
  std::pair<int, int> progressRange{0, 100};
  int progress = 0;
  bool busyControls = false;
  int imageReleased = 0;
  int logClears = 0;
  int sendsOnClosedLink = 0;

 private:
  struct Timer {
    std::uint32_t due, period;
    bool repeat;
  };
  struct PendingByte {
    std::uint32_t at;
    std::uint8_t byte;
  };
  std::map<IspTimer, Timer> timers_;
  std::vector<PendingByte> pending_;
  std::uint32_t baud_ = 0;
  std::uint64_t lineFreeUs_ = 0;
};

// Reply frames as a peer builds them.
inline Bytes Reply(std::initializer_list<std::uint8_t> fields) {
  Bytes f{0xAA};
  f.insert(f.end(), fields.begin(), fields.end());
  f.push_back(0);
  XorCheck(f);
  return f;
}
inline Bytes Ack(std::uint8_t st = 0) { return Reply({0x03, 0x80, st, 0x00}); }
inline Bytes Grant(std::uint8_t index, std::uint8_t st = 0) { return Reply({0x03, 0x81, st, index}); }
inline Bytes Report(std::uint8_t kind, std::uint8_t st, std::uint8_t code) {
  return Reply({0x04, kind, st, 0x00, code});
}
inline Bytes BaudPattern() {
  Bytes p(255);
  for (int i = 0; i < 255; ++i) p[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  return p;
}

}  // namespace nrflash::test
