// SPDX-License-Identifier: MIT
#include "touch/TouchEngine.h"

#include "touch/TouchExport.h"

namespace nrflash {

TouchEngine::TouchEngine(TouchHost& host) : host_(host) {}

// ---- effects ---------------------------------------------------------------

void TouchEngine::Send(const nrflash::Frame& frame) {
  // On a closed link the host reports the failure at once.
  if (outbox_.empty() && (!host_.LinkOpen() || (!host_.OutputPending() && !replyDue_))) {
    Transmit(frame);
    return;
  }
  outbox_.push_back(frame);
  UpdateDrainTimer();
}

void TouchEngine::SendNow(const nrflash::Frame& frame) {
  outbox_.clear();
  UpdateDrainTimer();
  Transmit(frame);
}

void TouchEngine::Transmit(const nrflash::Frame& frame) {
  host_.Send(frame);
  ApplySentFrame(frame, state_);
}

void TouchEngine::DrainOutbox() {
  if (!host_.LinkOpen()) outbox_.clear();
  if (!outbox_.empty() && !replyDue_ && !host_.OutputPending()) {
    const nrflash::Frame frame = std::move(outbox_.front());
    outbox_.pop_front();
    Transmit(frame);
  }
  UpdateDrainTimer();
}

void TouchEngine::UpdateDrainTimer() {
  const bool run = !outbox_.empty() && !replyDue_;
  if (run == drainTimer_) return;
  drainTimer_ = run;
  if (run) {
    host_.StartTimer(TouchTimer::Drain, 1, true);
  } else {
    host_.StopTimer(TouchTimer::Drain);
  }
}

// The poll's answer is complete (or will not come now): what waited may go.
void TouchEngine::ReplyOver() {
  if (!replyDue_) return;
  replyDue_ = false;
  host_.StopTimer(TouchTimer::ReplyQuiet);
  host_.StopTimer(TouchTimer::ReplyTimeout);
  DrainOutbox();
}

void TouchEngine::CloseLink() {
  outbox_.clear();
  UpdateDrainTimer();
  if (replyDue_) {
    replyDue_ = false;
    host_.StopTimer(TouchTimer::ReplyQuiet);
    host_.StopTimer(TouchTimer::ReplyTimeout);
  }
  if (host_.LinkOpen()) host_.CloseLink();
}

void TouchEngine::StartLinkTimer() {
  linkTimer_ = true;
  host_.StartTimer(TouchTimer::Link, kTouchLinkPeriodMs, true);
}

void TouchEngine::StopLinkTimer() {
  linkTimer_ = false;
  host_.StopTimer(TouchTimer::Link);
}

void TouchEngine::StartPollTimer() {
  pollTimer_ = true;
  host_.StartTimer(TouchTimer::Poll, kTouchPollPeriodMs, true);
}

void TouchEngine::StopPollTimer() {
  pollTimer_ = false;
  host_.StopTimer(TouchTimer::Poll);
}

void TouchEngine::Command(std::function<void()> command) {
  if (afterPause_ != nullptr) {
    waiting_.push_back(std::move(command));
  } else {
    command();
  }
}

void TouchEngine::Pause(void (TouchEngine::*then)()) {
  afterPause_ = then;
  host_.StartTimer(TouchTimer::Pause, kTouchPauseMs, false);
}

void TouchEngine::CancelPause() {
  if (afterPause_ != nullptr) host_.StopTimer(TouchTimer::Pause);
  afterPause_ = nullptr;
  waiting_.clear();
}

// ---- panel -----------------------------------------------------------------

void TouchEngine::ConnectClicked() {
  Command([this] {
    if (host_.LinkOpen()) {
      Disconnect();
    } else {
      Connect();
    }
  });
}

void TouchEngine::Disconnect() {
  state_.TouchPending = TouchWait::Disconnect;
  state_.TouchReply = TouchAnswer::None;
  waitTicks_ = 0;
  // The board is leaving: commands still waiting are dropped.
  if (state_.TouchActive) SendNow(TouchCommandFrame(kTouchCmdDisconnect));
  Log(NR_TRANSLATE_NOOP("nrflash", "-->正在退出连接..."), LogColour::Red);
  StartLinkTimer();
}

void TouchEngine::Connect() {
  // A fault left by the last link is only cleared; the next click connects.
  if (host_.TakeLinkFault()) return;
  Pause(&TouchEngine::OpenAtBoardRate);
}

void TouchEngine::OpenAtBoardRate() {
  if (!host_.OpenLink(kTouchBoardBaud)) {
    Panel(TouchPanelState::OpenFailed);
    state_.TouchActive = false;
    state_.TouchRunning = false;
    host_.LinkEvent(TouchLinkEvent::OpenFailed);
    return;
  }
  state_.TouchActive = true;
  state_.TouchPending = TouchWait::Board;
  state_.TouchReply = TouchAnswer::None;
  waitTicks_ = 0;
  receiver_.Reset();
  Send(TouchCommandFrame(kTouchCmdConnect));
  state_.TouchRunning = true;
  Log(NR_TRANSLATE_NOOP("nrflash", "-->串口已打开，正在连接调试板..."));
  StartLinkTimer();
}

// Values count again, or freeze, once the command has gone out.
void TouchEngine::RunClicked() {
  Command([this] {
    if (state_.TouchActive) {
      Send(TouchCommandFrame(kTouchCmdRun));
    } else {
      state_.TouchRunning = true;
    }
    Panel(TouchPanelState::Resumed);
  });
}

void TouchEngine::StopClicked() {
  Command([this] {
    if (state_.TouchActive) {
      Send(TouchCommandFrame(kTouchCmdStop));
    } else {
      state_.TouchRunning = false;
    }
    Panel(TouchPanelState::Stopped);
  });
}

void TouchEngine::ExportTouchConfig() {
  Command([this] {
    if (!state_.TouchActive) return;
    const TouchExportResult r = host_.SaveTouchConfig(TouchConfigText(state_));
    if (!r.written) {
      Log(Text::Format(NR_TRANSLATE_NOOP("nrflash", "-->灵敏度配置参数导出失败：%1"), {Text::Value(r.path)}), LogColour::Red);
      host_.ShowMessage(r.error.empty() ? Text::Format(NR_TRANSLATE_NOOP("nrflash", "无法写入文件 %1"), {Text::Value(r.path)})
                                      : Text::Format(NR_TRANSLATE_NOOP("nrflash", "无法写入文件 %1\n%2"),
                                                     {Text::Value(r.path), Text::Value(r.error)}));
      return;
    }
    Log(Text::Format(NR_TRANSLATE_NOOP("nrflash", "-->灵敏度配置参数已导出：%1"), {Text::Value(r.path)}));
    host_.OpenFile(r.path);
  });
}

void TouchEngine::WriteTouchThreshold(int tp, std::int32_t value) {
  Command([this, tp, value] {
    if (!state_.TouchActive) return;
    const int slot = state_.SlotOf(tp);
    if (slot < 0) return;  // not a channel the board reported
    // A fault flag left by the last link is stale once a new send starts.
    host_.TakeLinkFault();
    // The threshold is recorded as the frame goes out, also on a closed
    // link, so the export carries it.
    Send(TouchThresholdFrame(static_cast<std::uint8_t>(slot), value));
  });
}

// ---- modes and devices -----------------------------------------------------

void TouchEngine::EnterTouchMode() {
  state_.TouchActive = false;
  state_.TouchPending = TouchWait::None;
  state_.shown.Clear();
}

void TouchEngine::LeaveTouchMode() {
  CancelPause();
  StopLinkTimer();
  StopPollTimer();
  waitTicks_ = 0;
  // Polling, connecting or stalled: the link is given up with the mode, so
  // that the port is free and the next connect starts afresh.
  if (polling_ || (state_.TouchActive && host_.LinkOpen())) {
    if (state_.TouchActive && host_.LinkOpen()) SendNow(TouchCommandFrame(kTouchCmdDisconnect));
    // The link closes only once the disconnect command has left the line.
    TouchDisconnected(TouchLinkEvent::Disconnected);
  }
  polling_ = false;
  state_.TouchActive = false;
  state_.TouchPending = TouchWait::None;
}

void TouchEngine::AdapterRemoved() {
  if (!state_.TouchActive) return;
  CancelPause();
  StopPollTimer();
  polling_ = false;
  // Nothing can answer on a closed link.
  StopLinkTimer();
  state_.TouchPending = TouchWait::None;
  CloseLink();
  Panel(TouchPanelState::Idle);
  state_.TouchRunning = false;
  host_.LinkEvent(TouchLinkEvent::LinkLost);
}

void TouchEngine::LinkFailed() {
  if (!state_.TouchActive) return;
  DeadLink();
}

void TouchEngine::DeadLink() {
  CancelPause();
  StopLinkTimer();
  StopPollTimer();
  polling_ = false;
  state_.TouchPending = TouchWait::None;
  host_.TakeLinkFault();  // reported here; the next connect need not clear it
  TouchDisconnected(TouchLinkEvent::LinkLost);
}

// ---- link steps ------------------------------------------------------------

void TouchEngine::OnTimer(TouchTimer timer) {
  switch (timer) {
    case TouchTimer::Pause: {
      auto then = afterPause_;
      afterPause_ = nullptr;
      if (then != nullptr) (this->*then)();
      while (afterPause_ == nullptr && !waiting_.empty()) {
        auto command = std::move(waiting_.front());
        waiting_.pop_front();
        command();
      }
      break;
    }
    case TouchTimer::Link:
      if (linkTimer_ && afterPause_ == nullptr) OnTouchLinkTimer();
      break;
    case TouchTimer::Poll:
      if (pollTimer_ && afterPause_ == nullptr) OnTouchPollTimer();
      break;
    case TouchTimer::Drain:
      if (drainTimer_) DrainOutbox();
      break;
    case TouchTimer::ReplyQuiet:
    case TouchTimer::ReplyTimeout:
      ReplyOver();
      break;
  }
}

void TouchEngine::OnTouchLinkTimer() {
  switch (state_.TouchPending) {
    case TouchWait::Board:
      if (state_.TouchReply == TouchAnswer::Acknowledged) {
        state_.TouchReply = TouchAnswer::None;
        TouchBoardConnected();
      } else if (++waitTicks_ > kTouchMaxWaitTicks) {
        StopLinkTimer();
        state_.TouchPending = TouchWait::None;
        Log(NR_TRANSLATE_NOOP("nrflash", "-->调试板无应答，请检查连接后断开重试！"), LogColour::Red);
        host_.LinkEvent(TouchLinkEvent::BoardSilent);
      }
      break;
    case TouchWait::Target:
      if (state_.TouchReply == TouchAnswer::Acknowledged) {
        state_.TouchReply = TouchAnswer::None;
        TouchTargetResult(0);
        StopLinkTimer();
        polling_ = true;
        StartPollTimer();
      } else if (state_.TouchReply == TouchAnswer::Refused) {
        state_.TouchReply = TouchAnswer::None;
        TouchTargetResult(2);
        StopLinkTimer();
      } else if (++waitTicks_ > kTouchMaxWaitTicks) {
        StopLinkTimer();
        Log(NR_TRANSLATE_NOOP("nrflash", "-->目标芯片无应答，请检查连接后断开重试！"), LogColour::Red);
        host_.LinkEvent(TouchLinkEvent::TargetSilent);
      }
      break;
    case TouchWait::Disconnect:
      state_.TouchReply = TouchAnswer::None;
      TouchDisconnected(TouchLinkEvent::Disconnected);
      StopLinkTimer();
      polling_ = false;
      StopPollTimer();
      break;
    default:
      break;
  }
}

void TouchEngine::TouchBoardConnected() {
  Log(NR_TRANSLATE_NOOP("nrflash", "-->已连接调试板，正在连接目标芯片..."));
  CloseLink();
  Pause(&TouchEngine::ReopenAtTargetRate);
}

void TouchEngine::ReopenAtTargetRate() {
  if (!host_.OpenLink(kTouchTargetBaud)) {
    // The host has said why; nothing can answer on a link that is not open.
    StopLinkTimer();
    state_.TouchPending = TouchWait::None;
    TouchDisconnected(TouchLinkEvent::LinkLost);
    return;
  }
  receiver_.Reset();
  state_.TouchPending = TouchWait::Target;
  waitTicks_ = 0;
}

void TouchEngine::TouchTargetResult(int status) {
  if (status == 0) {
    Log(NR_TRANSLATE_NOOP("nrflash", "-->已连接目标芯片,正在读取数据..."));
    state_.shown.Clear();
    state_.TouchPending = TouchWait::None;
    Panel(TouchPanelState::Running);
    host_.LinkEvent(TouchLinkEvent::Connected);
  } else if (status == 2) {
    CloseLink();
    Panel(TouchPanelState::Idle);
    Log(NR_TRANSLATE_NOOP("nrflash", "-->无法连接目标芯片，请检查硬件连接或应用软件设置！"), LogColour::Red);
    host_.LinkEvent(TouchLinkEvent::TargetRefused);
  }
}

void TouchEngine::TouchDisconnected(TouchLinkEvent why) {
  CloseLink();
  Panel(TouchPanelState::Idle);
  Log(NR_TRANSLATE_NOOP("nrflash", "-->连接已断开,串口关闭!"), LogColour::Red);
  host_.LinkEvent(why);
}

void TouchEngine::OnTouchPollTimer() {
  if (!polling_ || !state_.TouchActive) return;
  // The board has been told to go; it listens at 1200 baud again.
  if (state_.TouchPending == TouchWait::Disconnect) return;
  if (!host_.LinkOpen()) {
    DeadLink();
    return;
  }
  // An answer still awaited now is as late as it can be; what waited for it goes first.
  ReplyOver();
  if (!outbox_.empty() || host_.OutputPending()) return;  // a command is on its way
  Transmit(TouchCommandFrame(kTouchCmdPoll));
  replyDue_ = true;
  host_.StartTimer(TouchTimer::ReplyTimeout, kTouchReplyTimeoutMs, false);
  // Commands given now (a threshold write) wait for the answer.
  host_.Polled();
}

// ---- receiving -------------------------------------------------------------

void TouchEngine::OnBytes(std::span<const std::uint8_t> bytes) {
  if (!state_.TouchActive) return;
  for (std::uint8_t b : bytes) {
    if (!state_.TouchActive) return;
    receiver_.Receive(b, state_);
  }
  // The answer goes on while bytes come.
  if (replyDue_ && !bytes.empty()) host_.StartTimer(TouchTimer::ReplyQuiet, kTouchReplyQuietMs, false);
}

}  // namespace nrflash
