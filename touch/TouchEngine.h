// SPDX-License-Identifier: MIT
// The touch debug link: connect to the debug board and through it to the
// target chip, poll the board for its channel values, run / stop, set a
// threshold, disconnect, export the thresholds.
//
// How it works. Connect opens the link at 1200 baud and sends 55 01 11 10;
// the link timer (10 ms) then watches TouchPending:
//   1 board   the board's 0x80 success: log, close, pause 10 ms, reopen at
//             115200, wait for the target (2)
//   2 target  the board reports by itself whether it reached the target:
//             success starts the 100 ms poll timer (55 01 0A 0B); a refusal
//             closes the link
//   3 disconnect  the next tick closes the link, answer or not
// A step that gets no answer in 101 ticks stalls: the timer stops, the user
// is told in red, and the link stays open for the user to disconnect.
// Received bytes are fed one at a time to ParseTouchFrame while TouchActive
// is set; complete frames go to ApplyTouchFrame. The 10 ms pauses are a
// one-shot timer; link ticks that fall into one are dropped (they come again
// 10 ms later) and user commands wait for its end.
// A dead link (read error, adapter gone, a poll due on a closed link) ends
// the session at once: red "-->连接已断开,串口关闭!", panel idle.
// Every send purges what the link holds in both directions, so a command
// never goes out over one still leaving, nor while the answer to a poll is
// due: it waits in line (the drain timer hands it on) and a poll due
// meanwhile is skipped; the next one comes 100 ms later. A poll's answer is
// over once the line has been quiet for 30 ms after its last bytes, or 80 ms
// after the poll at the latest.
// What a command does to the touch state (a threshold recorded, values
// counted or frozen) happens when it goes out, in the order a recording of
// the link shows it, so a replay reaches the live state.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <span>

#include "touch/TouchFrames.h"
#include "touch/TouchHost.h"
#include "touch/TouchReceiver.h"
#include "touch/TouchState.h"

namespace nrflash {

inline constexpr std::uint32_t kTouchBoardBaud = 1200;
inline constexpr std::uint32_t kTouchTargetBaud = 115200;
inline constexpr int kTouchLinkPeriodMs = 10;
inline constexpr int kTouchPollPeriodMs = 100;
inline constexpr int kTouchPauseMs = 10;
inline constexpr int kTouchMaxWaitTicks = 100;  // the 101st tick without an answer stalls
// A poll's answer is over after this long without a byte...
inline constexpr int kTouchReplyQuietMs = 30;
// ...or this long after the poll, whichever comes first.
inline constexpr int kTouchReplyTimeoutMs = 80;

class TouchEngine {
 public:
  explicit TouchEngine(TouchHost& host);

  TouchEngine(const TouchEngine&) = delete;
  TouchEngine& operator=(const TouchEngine&) = delete;

  // Panel buttons.
  void ConnectClicked();  // 1015: connect, or disconnect while the link is open
  void RunClicked();      // 1016
  void StopClicked();     // 1017
  void ExportTouchConfig();  // 1018

  // The channel table's confirmed edit of TP `tp`'s threshold.
  void WriteTouchThreshold(int tp, std::int32_t value);

  // Work modes and devices.
  void EnterTouchMode();
  void LeaveTouchMode();
  void AdapterRemoved();
  // The link failed under the session (read error, hang-up).
  void LinkFailed();

  void OnBytes(std::span<const std::uint8_t> bytes);
  void OnTimer(TouchTimer timer);

  const TouchState& State() const { return state_; }
  const TouchFrame& Frame() const { return receiver_.Frame(); }
  bool TouchActive() const { return state_.TouchActive; }
  bool TouchPolling() const { return polling_; }
  std::uint8_t TouchWaitTicks() const { return waitTicks_; }
  // The answer to the last poll may still be arriving.
  bool ReplyDue() const { return replyDue_; }

 private:
  void OnTouchLinkTimer();
  void OnTouchPollTimer();
  void TouchBoardConnected();
  void TouchTargetResult(int status);
  void TouchDisconnected(TouchLinkEvent why);
  void Disconnect();
  void Connect();
  void OpenAtBoardRate();
  void ReopenAtTargetRate();
  void DeadLink();

  void Send(const nrflash::Frame& frame);
  // Sends at once, dropping commands still waiting (the disconnect).
  void SendNow(const nrflash::Frame& frame);
  // Hands one frame to the link and applies what it does to the state.
  void Transmit(const nrflash::Frame& frame);
  void DrainOutbox();
  // Runs the drain timer while commands wait and may go.
  void UpdateDrainTimer();
  void ReplyOver();
  void CloseLink();
  void Log(const Text& message, LogColour colour = LogColour::Normal) { host_.Log(colour, message); }
  void StartLinkTimer();
  void StopLinkTimer();
  void StartPollTimer();
  void StopPollTimer();
  void Panel(TouchPanelState s) { host_.SetPanelState(s); }
  // Runs `command` now, or after the pause that is running.
  void Command(std::function<void()> command);
  void Pause(void (TouchEngine::*then)());
  void CancelPause();

  TouchHost& host_;
  TouchState state_;
  TouchReceiver receiver_;

  bool polling_ = false;        // TouchPolling: the poll timer is meant to run
  std::uint8_t waitTicks_ = 0;  // TouchWaitTicks
  bool linkTimer_ = false;
  bool pollTimer_ = false;
  bool drainTimer_ = false;
  bool replyDue_ = false;  // a poll went out and its answer may still be arriving
  std::deque<nrflash::Frame> outbox_;  // commands waiting for the last one to leave
  void (TouchEngine::*afterPause_)() = nullptr;
  std::deque<std::function<void()>> waiting_;
};

}  // namespace nrflash
