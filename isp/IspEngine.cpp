// SPDX-License-Identifier: MIT
#include "isp/IspEngine.h"

#include <algorithm>

namespace nrflash {
namespace {

// True for the steps in which a reply timeout ends the operation. Handshake, the two downloader
// steps and Idle give false, so a Reply tick that arrives in them changes nothing.
bool AwaitsChipReply(IspStep step) {
  switch (step) {
    case IspStep::BaudGrant:
    case IspStep::BaudTest:
    case IspStep::ModelCheck:
    case IspStep::Erase:
    case IspStep::Blocks:
    case IspStep::FirstLoaderBlock:
    case IspStep::LoaderBlocks:
      return true;
    default:
      return false;
  }
}

}  // namespace

// effects_ asks for its pauses through this callback: the host runs a one-shot Pause timer and
// hands it back through OnTimer.
IspEngine::IspEngine(IspHost& host, IspSettings settings)
    : host_(host),
      settings_(settings),
      effects_([this](int ms) { host_.StartTimer(IspTimer::Pause, ms, false); }) {}

// ---------------------------------------------------------------- events

void IspEngine::OnBytes(std::span<const std::uint8_t> bytes) {
  // Posted one by one because handling a byte may start a pause; the rest of the span then waits
  // in deferred_ instead of being handled too early.
  for (std::uint8_t b : bytes) Post(Event{Event::Byte, b});
}

void IspEngine::OnTimer(IspTimer timer) {
  // The end of a pause must not go through Post: it would be queued behind the very pause it is to
  // end, and nothing would run again.
  if (timer == IspTimer::Pause) {
    PauseOver();
    return;
  }
  Post(Event{Event::Tick, 0, timer});
}

void IspEngine::OnLinkFault() { Post(Event{Event::LinkFault}); }

void IspEngine::CancelIspOperation() { Post(Event{Event::Cancel}); }

void IspEngine::StopIspOperation() { Post(Event{Event::Stop}); }

void IspEngine::Post(Event event) {
  if (!effects_.Paused()) {
    Dispatch(event);
    return;
  }
  // A tick that is already waiting is not queued twice, as timer messages
  // are not while the thread sleeps.
  if (event.kind == Event::Tick &&
      std::ranges::any_of(deferred_, [&](const Event& e) { return e.kind == Event::Tick && e.timer == event.timer; }))
    return;
  deferred_.push_back(event);
}

// Bytes count only while busy_ is set, so what still arrives after an operation has ended is
// dropped here.
void IspEngine::Dispatch(const Event& event) {
  switch (event.kind) {
    case Event::Byte:
      if (busy_) IspReceiveByte(event.byte);
      break;
    case Event::Tick: {
      auto& running = timerRunning_[static_cast<std::size_t>(event.timer)];
      if (!running) break;  // stopped after the tick was queued
      // The host fires this timer once, so the flag falls with it; the other timers repeat until
      // StopTimer clears theirs.
      if (event.timer == IspTimer::Reply) running = false;  // one-shot
      OnTimerTick(event.timer);
      break;
    }
    case Event::Cancel:
      Cancel();
      break;
    case Event::Stop:
      Stop();
      break;
    case Event::LinkFault:
      LinkLost();
      break;
  }
}

void IspEngine::PauseOver() {
  // The effects go on before the waiting events, so an event meets the state they leave. If they
  // pause again, ReplayDeferred hands out nothing until the next PauseOver.
  effects_.PauseOver();
  ReplayDeferred();
}

void IspEngine::ReplayDeferred() {
  while (!effects_.Paused() && !deferred_.empty()) {
    // Copied, because pop_front destroys the element, and removed before Dispatch, which may
    // itself start a pause and end the loop.
    Event e = deferred_.front();
    deferred_.pop_front();
    Dispatch(e);
  }
}

// --------------------------------------------------------------- effects

bool IspEngine::Send(std::span<const std::uint8_t> frame, bool awaitReply) {
  return Transmit(frame, awaitReply, true);
}

// The frame is copied into the effect because a pause can delay it past the life of the caller's
// span. The result is busy_ on return: false tells the caller that the operation is over and that
// it must not go on with its step.
bool IspEngine::Transmit(std::span<const std::uint8_t> frame, bool awaitReply, bool purge) {
  effects_.Do([this, bytes = Frame(frame.begin(), frame.end()), awaitReply, purge] {
    // A link that failed since the last send (and whose fault has not
    // reached us yet) ends the operation instead; nothing goes out on it.
    if (host_.TakeLinkFault()) {
      // When the operation has already stopped, the frame is dropped without a second failure.
      if (step_ != IspStep::Idle) FailIspOperation(IspOutcome::LinkLost);
      return;
    }
    if (purge) {
      host_.Send(bytes);
    } else {
      host_.SendKeepingInput(bytes);
    }
    // busy_ is read when the frame really goes out, so a delayed send starts no timeout for an
    // operation that has ended meanwhile.
    if (awaitReply && busy_) {
      timerRunning_[static_cast<std::size_t>(IspTimer::Reply)] = true;
      host_.StartTimer(IspTimer::Reply, settings_.replyTimeoutMs, false);
    }
  });
  return busy_;
}

void IspEngine::SendHandshakeRequest() { Transmit(HandshakeRequest(), false, false); }

void IspEngine::Log(Text message, LogColour colour) {
  effects_.Do([this, message = std::move(message), colour] { host_.Log(colour, message); });
}

// Only the first red line is kept: after a timeout failure_ holds the no-answer text, and the
// general stop line from FailIspOperation does not replace it.
void IspEngine::Red(Text message) {
  if (failure_.empty()) failure_ = message;
  Log(std::move(message), LogColour::Red);
}

// The flag changes inside the effect, together with the host's timer, so both keep their place in
// the order when a pause delays them. Dispatch relies on this to drop ticks of stopped timers.
void IspEngine::StartTimer(IspTimer timer, int periodMs) {
  effects_.Do([this, timer, periodMs] {
    timerRunning_[static_cast<std::size_t>(timer)] = true;
    host_.StartTimer(timer, periodMs, true);
  });
}

void IspEngine::StopTimer(IspTimer timer) {
  effects_.Do([this, timer] {
    timerRunning_[static_cast<std::size_t>(timer)] = false;
    host_.StopTimer(timer);
  });
}

void IspEngine::StopProtocolTimers() {
  // Pause is left out on purpose: it is what ends a running pause, and without its tick the queued
  // effects and events would stay where they are.
  for (IspTimer t : {IspTimer::Sync, IspTimer::Reopen, IspTimer::BaudTest, IspTimer::Reply}) StopTimer(t);
}

void IspEngine::SetProgressRange(int low, int high) {
  effects_.Do([this, low, high] { host_.SetProgressRange(low, high); });
}

void IspEngine::SetProgress(int position) {
  effects_.Do([this, position] { host_.SetProgress(position); });
}

// The block transfer's position, on the bar and as the phase it counts.
void IspEngine::TransferProgress() {
  SetProgress(transferIndex_);
  const IspPhase phase = blockArea_ == kAreaXdata ? IspPhase::Loader : IspPhase::Image;
  // Index and end are captured by value, as the transfer may have moved on by the time a delayed
  // effect runs.
  effects_.Do([this, phase, done = transferIndex_, total = transferEnd_] { host_.PhaseProgress(phase, done, total); });
}

void IspEngine::ShowIdle() {
  effects_.Do([this] { host_.BusyChanged(false); });
}

// Closing lets the line settle for 100 ms before anything else happens;
// the peers count on that gap.
void IspEngine::CloseSerialLink() {
  // Whether the link is open is asked when the effect runs. A link already closed costs no pause,
  // so calling this twice does not wait twice.
  effects_.Do([this] {
    if (!host_.LinkOpen()) return;
    host_.CloseLink();
    effects_.Pause(100);
  });
}

// Clearing active_ first makes this report at most one end for each start. The result is built
// now, with its own copy of the failure text, so the next start, which clears failure_, cannot
// change it.
void IspEngine::Ended(IspOutcome outcome) {
  if (!active_) return;
  active_ = false;
  const bool failed = outcome != IspOutcome::Written && outcome != IspOutcome::VerifyEqual &&
                      outcome != IspOutcome::VerifyDone;
  effects_.Do([this, result = IspResult{outcome, failed ? failure_ : Text()}] { host_.OperationEnded(result); });
}

std::string IspEngine::Elapsed() const {
  // The difference is cut to 32 bits, so a tick counter that wraps does no harm: from 0xFFFFFF00
  // to 0x000000F4 is 500 ms, shown as 0.500.
  return FormatText("%.3f", static_cast<std::uint32_t>(host_.NowMs() - startTick_) / 1000.0);
}

// ----------------------------------------------------------- operations

void IspEngine::StartIspProgram(IspJob job) {
  if (active_) return;
  if (!job.image) {
    // The host still gets an end for this start, but active_ was never set and no link was
    // touched.
    host_.OperationEnded(IspResult{IspOutcome::Failed, {}});
    return;
  }
  verifyMode_ = false;
  verifyStarted_ = false;
  BeginOperation(std::move(job), 0);
}

// active_ alone is not enough: until StartHandshake runs, step_ is Idle and the call is refused,
// since the queued start would still overwrite job_.
bool IspEngine::UseImage(ImagePtr image) {
  const bool beforeImageBlocks = step_ == IspStep::Handshake || step_ == IspStep::BaudGrant ||
                                 step_ == IspStep::BaudTest || step_ == IspStep::ModelCheck ||
                                 step_ == IspStep::FirstLoaderBlock || step_ == IspStep::LoaderBlocks ||
                                 step_ == IspStep::Erase;
  if (!active_ || !image || !beforeImageBlocks) return false;
  job_.image = std::move(image);
  // Image and checksum change together, so job_ never pairs one image with the checksum of
  // another.
  job_.ImageChecksum = job_.image->ImageChecksum;
  return true;
}

void IspEngine::StartIspVerify(IspJob job) {
  if (active_) return;
  verifyMode_ = true;
  verifyStarted_ = true;
  BeginOperation(std::move(job), 4);
}

void IspEngine::BeginOperation(IspJob job, int operation) {
  // Set at once, so a second start is refused even while this one waits for a pause. The job
  // itself is stored inside the effect, after whatever an earlier operation still has queued.
  active_ = true;
  effects_.Do([this, job = std::move(job), operation]() mutable {
    job_ = std::move(job);
    operation_ = operation;
    failure_ = Text();
    furthestAccepted_ = -1;
    rewritesInARow_ = 0;
    pageEraseAck_ = false;
    CloseSerialLink();
    effects_.Pause(10);
    // Nested, so that the link opens only after the pauses asked for just above: 100 ms if a link
    // had to be closed, then 10 ms.
    effects_.Do([this] {
      if (!host_.OpenLink(job_.port, BaudRateTable[kHandshakeBaudIndex])) {
        // Nothing has started yet and step_ is still Idle, so no timers or link need undoing. With
        // active_ cleared first, a new start from within OperationEnded is not refused.
        active_ = false;
        host_.OperationEnded(IspResult{IspOutcome::LinkNotOpened, {}});
        return;
      }
      ContinueStart();
    });
  });
}

void IspEngine::ContinueStart() {
  host_.BusyChanged(true);
  // Taken once the link is open, so Elapsed leaves out the opening pauses but includes the
  // handshake wait.
  startTick_ = host_.NowMs();
  host_.ClearLog();
  rx_.fill(0);
  rxCount_ = 0;
  if (operation_ == 0) {
    busy_ = true;
    StartHandshake();
    SetProgressRange(0, 100);
    SetProgress(0);
  } else {
    SetProgressRange(0, 100);
    SetProgress(0);
    busy_ = true;
    StartHandshake();
  }
}

void IspEngine::StartHandshake() {
  step_ = IspStep::Handshake;
  StartTimer(IspTimer::Sync, 16);
  Log(NR_TRANSLATE_NOOP("nrflash", "--> 正在同步中..."));
  rxCount_ = 0;
}

void IspEngine::SendFlashErase() {
  if (!Send(EraseFrame(kAreaFlash), true)) return;
  // Through the box this line is logged later, when its phase report 02 arrives in
  // OnDownloaderReport.
  if (!viaDownloader_) Log(NR_TRANSLATE_NOOP("nrflash", "--> 正在擦除目标芯片... "));
}

// Only sends and shows the end: step_, busy_, the timers and the link stay as they are, and
// closing the operation is left to the caller.
void IspEngine::SendEndCommand(bool withTime) {
  Send(EndFrame(), false);
  if (withTime) Log(Text::Format(NR_TRANSLATE_NOOP("nrflash", "--> 结束升级，耗时：%1秒"), {Text::Value(Elapsed())}));
  ShowIdle();
  SetProgressRange(0, 100);
  SetProgress(100);
}

void IspEngine::FinishIspOperation(bool resetProgress) {
  // Both change at once, before the closing pause, so bytes and reply ticks that wait during it
  // find no operation to act on. With resetProgress the bar is filled before that pause and set
  // again after it.
  step_ = IspStep::Idle;
  busy_ = false;
  if (resetProgress) SetProgress(100);
  StopProtocolTimers();
  CloseSerialLink();
  ShowIdle();
  if (resetProgress) {
    SetProgressRange(0, 100);
    SetProgress(100);
  }
}

// Ended comes last, so the host learns of the end after the link is closed and the stop line is
// logged. A caller with a more exact reason must log it through Red beforehand.
void IspEngine::FailIspOperation(IspOutcome outcome) {
  FinishIspOperation();
  Red(NR_TRANSLATE_NOOP("nrflash", "--> 停止升级!"));
  Ended(outcome);
}

void IspEngine::ReopenAtGrantedRate() {
  CloseSerialLink();
  effects_.Pause(10);
  // Index 8, for example, gives 115200. The lookup is not range checked, so newBaudIndex_ must be
  // below 12.
  const std::uint32_t baud = BaudRateTable[newBaudIndex_];
  effects_.Do([this, baud] {
    // The host has said why; nothing can answer on a link that is not open.
    if (!host_.OpenLink(job_.port, baud) && step_ != IspStep::Idle) FailIspOperation(IspOutcome::LinkLost);
  });
}

// Also acts when nothing runs: the image is released and the host hears UserCancelled, but no
// OperationEnded follows.
void IspEngine::Cancel() {
  const bool running = step_ != IspStep::Idle;
  if (running) {
    // Goes past Transmit, so a pending link fault cannot turn the cancellation into LinkLost, and
    // no reply timer starts.
    auto rawSend = [this](Frame f) { effects_.Do([this, f = std::move(f)] { host_.Send(f); }); };
    // A box busy with its target gets the cancel frame first, then 10 ms to take it before the end
    // frame.
    if (viaDownloader_ && (step_ == IspStep::DownloaderWrite || step_ == IspStep::DownloaderVerify)) {
      rawSend(CancelFrame());
      effects_.Pause(10);
    }
    Red(NR_TRANSLATE_NOOP("nrflash", "--> 操作已被用户取消!"));
    rawSend(EndFrame());
    ShowIdle();
    SetProgressRange(0, 100);
    SetProgress(100);
    step_ = IspStep::Idle;
    busy_ = false;
    StopProtocolTimers();
    CloseSerialLink();
    ShowIdle();
    SetProgressRange(0, 100);
    SetProgress(100);
    rxCount_ = 0;
    verifyStarted_ = false;
  }
  job_.image.reset();
  effects_.Do([this] { host_.UserCancelled(); });
  ShowIdle();
  // The end is the last thing an operation tells.
  if (running) Ended(IspOutcome::Cancelled);
}

void IspEngine::LinkLost() {
  if (step_ == IspStep::Idle) return;  // nothing runs on the link
  // This stop answers the fault; the next start begins afresh.
  host_.TakeLinkFault();
  FailIspOperation(IspOutcome::LinkLost);
}

// Unlike Cancel, this leaves the progress bar and job_.image alone and does nothing when idle,
// though the outcome reported is the same.
void IspEngine::Stop() {
  if (step_ == IspStep::Idle) return;
  Red(NR_TRANSLATE_NOOP("nrflash", "--> 停止升级!"));
  step_ = IspStep::Idle;
  busy_ = false;
  StopProtocolTimers();
  CloseSerialLink();
  ShowIdle();
  Ended(IspOutcome::Cancelled);
}

// ------------------------------------------------------------- timers

void IspEngine::OnTimerTick(IspTimer timer) {
  switch (timer) {
    case IspTimer::Sync:
      // At 1200 baud a request takes 25 ms, longer than a tick. While the
      // last one is still leaving the tick sends nothing: requests never
      // pile up on a line nobody answers yet, and none is cut short.
      if (host_.OutputPending()) break;
      SendHandshakeRequest();
      break;
    case IspTimer::Reopen:
      // Phase 1 means the reopen is due, 2 that the baud test may go out, 0 neither, so a repeated
      // tick does no step twice.
      if (baudPhase_ != 1) break;
      ReopenAtGrantedRate();
      StopTimer(IspTimer::Reopen);
      // The reopen may still be pausing here. A BaudTest tick waits in deferred_ meanwhile, so the
      // test goes out on the reopened link.
      baudPhase_ = 2;
      break;
    case IspTimer::BaudTest:
      if (baudPhase_ != 2) break;
      // The chip's boot loader needs a quiet line around the baud test.
      if (!viaDownloader_) effects_.Pause(100);
      if (!Send(BaudTestFrame(), true)) break;
      StopTimer(IspTimer::BaudTest);
      if (!viaDownloader_) effects_.Pause(100);
      // Reply bytes that arrive during the pause are deferred, so they are read with this step
      // already set.
      step_ = IspStep::BaudTest;
      baudPhase_ = 0;
      break;
    case IspTimer::Reply:
      if (!busy_ || !AwaitsChipReply(step_)) break;
      // Logged before FailIspOperation so that this line becomes the failure text.
      Red(NR_TRANSLATE_NOOP("nrflash", "--> 芯片无应答，超时!"));
      FailIspOperation();
      break;
    case IspTimer::Pause:
      break;
  }
}


}  // namespace nrflash
