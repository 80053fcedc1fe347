// SPDX-License-Identifier: MIT
// A recording touch host with a fake clock, a recording channel table, and
// a scripted board that answers the frames the engine sends. Answers arrive
// later through the clock, never from inside Send, as from a real line.
// Like a real port, a send purges bytes that have arrived but were not yet
// handed on (inputLatencyMs: an adapter that holds them back).
#pragma once

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/TouchTableGrid.h"
#include "touch/TouchEngine.h"
#include "touch/TouchSessionFile.h"

namespace nrflash::test {

using Bytes = std::vector<std::uint8_t>;

// The window's channel table as a grid of texts, colours and editable marks,
// kept up to date from a touch state by the window's refresher.
class RecordingTable : public TouchTableCells {
 public:
  RecordingTable() {
    for (int r = 0; r < kTouchRows; ++r)
      for (int c = 0; c < kTouchColumns; ++c) {
        text[r][c] = TouchInitialCellText(r, c);
        colour[r][c] = kTouchGrey;
      }
  }
  void SetCellText(int row, int column, std::string_view t) override {
    text.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column)) = std::string(t);
    ++textSets;
  }
  void SetCellColour(int row, int column, std::uint32_t c) override {
    colour.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column)) = c;
    colourSets.push_back({row, column, c});
  }
  void SetCellEditable(int row, int column) override {
    editable.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column)) = true;
  }
  // Brings the grid up to `state`'s shown channels, as the window does once
  // per poll; a call that writes anything counts as a repaint.
  void Show(const TouchState& state) {
    if (refresher.Show(state.shown, *this) > 0) ++repaints;
  }

  struct ColourSet {
    int row, column;
    std::uint32_t colour;
  };
  std::array<std::array<std::string, kTouchColumns>, kTouchRows> text;
  std::array<std::array<std::uint32_t, kTouchColumns>, kTouchRows> colour{};
  std::array<std::array<bool, kTouchColumns>, kTouchRows> editable{};
  std::vector<ColourSet> colourSets;
  int textSets = 0;
  int repaints = 0;
  TouchTableRefresher refresher;
};

struct TouchSent {
  std::uint32_t at;
  Bytes bytes;
  std::uint32_t baud;  // the link's rate when sent; 0: the link was closed
};

struct TouchLogged {
  std::uint32_t at;
  LogColour colour;
  std::string text;
};

class FakeTouchHost : public TouchHost {
 public:
  // Answers one sent frame with the bytes the board sends back.
  std::function<Bytes(const Bytes& frame, std::uint32_t baud)> board = [](const Bytes&, std::uint32_t) {
    return Bytes{};
  };
  // Bytes the board sends by itself once the link is opened at `baud`.
  std::function<Bytes(std::uint32_t baud)> onOpen = [](std::uint32_t) { return Bytes{}; };
  std::uint32_t replyDelayMs = 2;
  // Milliseconds a sent frame takes to leave; a send meanwhile purges it.
  std::uint32_t outputMs = 0;
  // Milliseconds from a byte's arrival at the port to the engine.
  std::uint32_t inputLatencyMs = 0;
  bool openFails = false;
  bool reopenFails = false;  // an open at any rate but the first fails
  bool linkFault = false;
  TouchExportResult exportResult{true, "/tmp/x/Touchconfig.TXT", ""};

  TouchEngine* engine = nullptr;
  // Sees every byte the engine receives, as a recording host would.
  std::function<void(std::uint32_t at, std::uint8_t byte)> onReceived;
  // Runs where the live views sample a poll (after the poll went out).
  std::function<void()> onPolled;
  // Records the session as QtTouchHost does: opens, closes, sends on an
  // open link and received bytes, each as it happens.
  TouchSessionRecorder* recorder = nullptr;

  bool OpenLink(std::uint32_t baud) override {
    opens.push_back({now, baud});
    if (openFails || (reopenFails && opens.size() > 1)) return false;
    baud_ = baud;
    if (recorder) recorder->Opened(now, baud);
    if (Bytes b = onOpen(baud); !b.empty()) Deliver(b, now + replyDelayMs);
    return true;
  }
  void CloseLink() override {
    closes.push_back(now);
    if (recorder) recorder->Closed(now);
    baud_ = 0;
  }
  bool LinkOpen() const override { return baud_ != 0; }
  bool TakeLinkFault() override { return std::exchange(linkFault, false); }
  void Send(std::span<const std::uint8_t> bytes) override {
    Bytes frame(bytes.begin(), bytes.end());
    if (OutputPending()) ++purged;
    if (recorder && baud_ != 0) recorder->Sent(now, frame);
    // What has reached the port but not the engine is discarded.
    const auto before = pending_.size();
    std::erase_if(pending_, [this](const PendingByte& p) { return p.at <= now; });
    purgedInput += static_cast<int>(before - pending_.size());
    busyUntil_ = now + outputMs;
    sent.push_back({now, frame, baud_});
    if (baud_ == 0) {
      messages.push_back("串口通信出错");
      linkFault = true;
      return;
    }
    Bytes reply = board(frame, baud_);
    if (!reply.empty()) Deliver(reply, now + replyDelayMs);
  }

  bool OutputPending() const override { return baud_ != 0 && now < busyUntil_; }

  void StartTimer(TouchTimer timer, int periodMs, bool repeat) override {
    timers_[timer] = Timer{now + static_cast<std::uint32_t>(periodMs), static_cast<std::uint32_t>(periodMs), repeat};
  }
  void StopTimer(TouchTimer timer) override { timers_.erase(timer); }

  void Log(LogColour colour, const Text& message) override { log.push_back({now, colour, message.str()}); }
  void SetPanelState(TouchPanelState s) override { panel.push_back(s); }
  void LinkEvent(TouchLinkEvent e) override { linkEvents.push_back(e); }
  void Polled() override {
    ++polls;
    if (onPolled) onPolled();
  }
  TouchExportResult SaveTouchConfig(std::string_view text) override {
    exported.emplace_back(text);
    return exportResult;
  }
  void OpenFile(const std::string& path) override { opened.push_back(path); }
  void ShowMessage(const Text& text) override { messages.push_back(text.str()); }

  // Bytes arriving at the port at `at`; dropped unless the link is open
  // when they reach the engine.
  void Deliver(const Bytes& bytes, std::uint32_t at) {
    for (std::uint8_t b : bytes) pending_.push_back({at, at + inputLatencyMs, b});
    std::stable_sort(pending_.begin(), pending_.end(),
                     [](const PendingByte& a, const PendingByte& b) { return a.handAt < b.handAt; });
  }

  // Runs the clock `ms` on: bytes arrive and timers fire in time order
  // (bytes first on the same millisecond).
  void Run(std::uint32_t ms) {
    const std::uint32_t end = now + ms;
    while (true) {
      std::uint32_t next = end + 1;
      for (auto& [id, t] : timers_) next = std::min(next, t.due);
      if (!pending_.empty()) next = std::min(next, pending_.front().handAt);
      if (next > end) break;
      now = std::max(now, next);
      if (!pending_.empty() && pending_.front().handAt <= now) {
        const std::uint8_t b = pending_.front().byte;
        pending_.erase(pending_.begin());
        if (baud_ != 0) {
          if (onReceived) onReceived(now, b);
          if (recorder) recorder->Received(now, std::span<const std::uint8_t>(&b, 1));
          engine->OnBytes(std::span<const std::uint8_t>(&b, 1));
        }
        continue;
      }
      for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->second.due > now) continue;
        const TouchTimer id = it->first;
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

  bool TimerRunning(TouchTimer t) const { return timers_.count(t) != 0; }
  std::uint32_t LinkBaud() const { return baud_; }
  std::vector<std::string> LogTexts() const {
    std::vector<std::string> out;
    for (const auto& l : log) out.push_back(l.text);
    return out;
  }
  std::vector<Bytes> SentBytes() const {
    std::vector<Bytes> out;
    for (const auto& s : sent) out.push_back(s.bytes);
    return out;
  }
  TouchPanelState Panel() const { return panel.empty() ? TouchPanelState::Idle : panel.back(); }

  std::uint32_t now = 1000;
  std::vector<TouchSent> sent;
  std::vector<TouchLogged> log;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> opens;  // (time, baud)
  std::vector<std::uint32_t> closes;
  std::vector<TouchPanelState> panel;
  std::vector<TouchLinkEvent> linkEvents;
  std::vector<std::string> exported;
  std::vector<std::string> opened;
  std::vector<std::string> messages;
  int polls = 0;
  int purged = 0;       // sends that cut off a frame still leaving
  int purgedInput = 0;  // received bytes a send discarded before the engine saw them

 private:
  struct Timer {
    std::uint32_t due, period;
    bool repeat;
  };
  struct PendingByte {
    std::uint32_t at;      // reaches the port
    std::uint32_t handAt;  // reaches the engine
    std::uint8_t byte;
  };
  std::map<TouchTimer, Timer> timers_;
  std::vector<PendingByte> pending_;
  std::uint32_t baud_ = 0;
  std::uint32_t busyUntil_ = 0;
};

// A report frame as the board builds it.
inline Bytes TouchReport(std::uint8_t type, std::initializer_list<std::uint8_t> payload) {
  const Bytes p(payload);
  return TouchReportFrame(type, p);
}

}  // namespace nrflash::test
