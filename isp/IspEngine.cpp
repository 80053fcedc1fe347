#include "isp/IspEngine.h"

#include <algorithm>

namespace nrflash {
namespace {

constexpr std::uint8_t kO = 0x4F;
constexpr std::uint8_t kK = 0x4B;
constexpr int kLoaderKeyBase = 0x10000;  // rewrite keys: pages of the image, blocks of the loader

bool AwaitsChipReply(int step) {
  switch (step) {
    case 2: case 3: case 4: case 5: case 6: case 60: case 61:
      return true;
    default:
      return false;
  }
}

}  // namespace

IspEngine::IspEngine(IspHost& host, IspSettings settings)
    : host_(host),
      settings_(settings),
      effects_([this](int ms) { host_.StartTimer(IspTimer::Pause, ms, false); }) {}

// ---------------------------------------------------------------- events

void IspEngine::OnBytes(std::span<const std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) Post(Event{Event::Byte, b});
}

void IspEngine::OnTimer(IspTimer timer) {
  if (timer == IspTimer::Pause) {
    PauseOver();
    return;
  }
  Post(Event{Event::Tick, 0, timer});
}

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

void IspEngine::Dispatch(const Event& event) {
  switch (event.kind) {
    case Event::Byte:
      if (busy_) IspReceiveByte(event.byte);
      break;
    case Event::Tick: {
      auto& running = timerRunning_[static_cast<std::size_t>(event.timer)];
      if (!running) break;  // stopped after the tick was queued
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
  }
}

void IspEngine::PauseOver() {
  effects_.PauseOver();
  ReplayDeferred();
}

void IspEngine::ReplayDeferred() {
  while (!effects_.Paused() && !deferred_.empty()) {
    Event e = deferred_.front();
    deferred_.pop_front();
    Dispatch(e);
  }
}

// --------------------------------------------------------------- effects

bool IspEngine::Send(std::span<const std::uint8_t> frame, bool awaitReply) {
  effects_.Do([this, bytes = Frame(frame.begin(), frame.end()), awaitReply] {
    // A link that failed since the last send stops the operation first.
    if (host_.TakeLinkFault()) FailIspOperation();
    effects_.Do([this, bytes, awaitReply] {
      host_.Send(bytes);
      if (awaitReply && busy_) {
        timerRunning_[static_cast<std::size_t>(IspTimer::Reply)] = true;
        host_.StartTimer(IspTimer::Reply, settings_.replyTimeoutMs, false);
      }
    });
  });
  return busy_;
}

void IspEngine::Log(std::string message, LogColour colour) {
  effects_.Do([this, message = std::move(message), colour] { host_.Log(colour, message); });
}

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
  for (IspTimer t : {IspTimer::Sync, IspTimer::Reopen, IspTimer::BaudTest, IspTimer::Reply}) StopTimer(t);
}

void IspEngine::SetProgressRange(int low, int high) {
  effects_.Do([this, low, high] { host_.SetProgressRange(low, high); });
}

void IspEngine::SetProgress(int position) {
  effects_.Do([this, position] { host_.SetProgress(position); });
}

void IspEngine::ShowIdle() {
  effects_.Do([this] { host_.ShowIdleControls(); });
}

// Closing lets the line settle for 100 ms before anything else happens;
// the peers count on that gap.
void IspEngine::CloseSerialLink() {
  effects_.Do([this] {
    if (!host_.LinkOpen()) return;
    host_.CloseLink();
    effects_.Pause(100);
  });
}

void IspEngine::Ended(IspOutcome outcome) {
  if (!active_) return;
  active_ = false;
  effects_.Do([this, outcome] { host_.OperationEnded(outcome); });
}

std::string IspEngine::Elapsed() const {
  return FormatText("%.3f", static_cast<std::uint32_t>(host_.NowMs() - startTick_) / 1000.0);
}

// ----------------------------------------------------------- operations

void IspEngine::StartIspProgram(IspJob job) {
  if (active_) return;
  if (!job.image) {
    host_.OperationEnded(IspOutcome::Failed);
    return;
  }
  verifyMode_ = false;
  verifyStarted_ = false;
  BeginOperation(std::move(job), 0);
}

void IspEngine::StartIspVerify(IspJob job) {
  if (active_) return;
  verifyMode_ = true;
  verifyStarted_ = true;
  BeginOperation(std::move(job), 4);
}

void IspEngine::BeginOperation(IspJob job, int operation) {
  active_ = true;
  effects_.Do([this, job = std::move(job), operation]() mutable {
    job_ = std::move(job);
    operation_ = operation;
    rewriteKey_ = -1;
    rewriteCount_ = 0;
    pageEraseAck_ = false;
    CloseSerialLink();
    effects_.Pause(10);
    effects_.Do([this] {
      if (!host_.OpenLink(BaudRateTable[kHandshakeBaudIndex])) {
        active_ = false;
        host_.OperationEnded(IspOutcome::LinkNotOpened);
        return;
      }
      ContinueStart();
    });
  });
}

void IspEngine::ContinueStart() {
  host_.ShowBusyControls();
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
  step_ = 1;
  StartTimer(IspTimer::Sync, 16);
  Log("--> 正在同步中...");
  rxCount_ = 0;
}

void IspEngine::StartLoader() {
  blockArea_ = kAreaXdata;
  transferIndex_ = 0;
  transferEnd_ = static_cast<int>(job_.loader.size() / kIspBlockSize);
  moreBlocks_ = true;
  if (transferEnd_ == 0) {  // no loader for this series: nothing could be written
    FailIspOperation();
    return;
  }
  SendBlock();
}

void IspEngine::SendFlashErase() {
  if (!Send(EraseFrame(kAreaFlash), true)) return;
  if (!viaDownloader_) Log("--> 正在擦除目标芯片... ");
}

void IspEngine::StartImageTransfer() {
  Log(viaDownloader_ ? "--> 下载目标文件到下载器..." : "--> 正在写入目标芯片...");
  transferIndex_ = 0;
  transferEnd_ = static_cast<int>(job_.image->BlockCount);
  moreBlocks_ = true;
  blockArea_ = kAreaFlash;
  if (transferEnd_ > 0) {
    SendBlock();
  } else {
    moreBlocks_ = false;
  }
}

bool IspEngine::SendBlock() {
  const std::span<const std::uint8_t> source =
      blockArea_ == kAreaXdata ? job_.loader : std::span<const std::uint8_t>(job_.image->bytes);
  return Send(WriteBlockFrame(kCmdWriteBlock, blockArea_, static_cast<std::uint32_t>(transferIndex_), source), true);
}

// The block in flight was acknowledged: move past it and send the next one.
// False when the transfer is complete.
bool IspEngine::SendNextBlock() {
  ++transferIndex_;
  SetProgress(transferIndex_);
  if (!moreBlocks_ || transferIndex_ >= transferEnd_) return false;
  SendBlock();
  return true;
}

void IspEngine::TransferComplete() {
  if (!viaDownloader_) Log("--> 写目标芯片完成！");
  if (viaDownloader_ && !verifyStarted_) {
    if (!Send(EndFrame(), false)) return;
    StopTimer(IspTimer::Reply);
    step_ = 100;
    return;
  }
  SendEndCommand();
  FinishIspOperation();
  verifyStarted_ = false;
  Ended(operation_ == 0 ? IspOutcome::Written : IspOutcome::VerifyDone);
}

void IspEngine::SendEndCommand(bool withTime) {
  Send(EndFrame(), false);
  if (withTime) Log("--> 结束升级，耗时：" + Elapsed() + "秒");
  ShowIdle();
  SetProgressRange(0, 100);
  SetProgress(100);
}

void IspEngine::FinishIspOperation(bool resetProgress) {
  step_ = kIspIdle;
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

void IspEngine::FailIspOperation() {
  FinishIspOperation();
  Red("--> 停止升级!");
  Ended(IspOutcome::Failed);
}

void IspEngine::ReopenAtGrantedRate() {
  CloseSerialLink();
  effects_.Pause(10);
  const std::uint32_t baud = BaudRateTable[newBaudIndex_];
  effects_.Do([this, baud] { host_.OpenLink(baud); });
}

void IspEngine::Cancel() {
  if (step_ != kIspIdle) {
    auto rawSend = [this](Frame f) { effects_.Do([this, f = std::move(f)] { host_.Send(f); }); };
    if (viaDownloader_ && (step_ == 100 || step_ == 102)) {
      rawSend(CancelFrame());
      effects_.Pause(10);
    }
    Red("--> 操作已被用户取消!");
    rawSend(EndFrame());
    ShowIdle();
    SetProgressRange(0, 100);
    SetProgress(100);
    step_ = kIspIdle;
    busy_ = false;
    StopProtocolTimers();
    CloseSerialLink();
    ShowIdle();
    SetProgressRange(0, 100);
    SetProgress(100);
    rxCount_ = 0;
    verifyStarted_ = false;
    Ended(IspOutcome::Cancelled);
  }
  job_.image.reset();
  effects_.Do([this] { host_.ReleaseImage(); });
  ShowIdle();
}

void IspEngine::Stop() {
  if (step_ == kIspIdle) return;
  Red("--> 停止升级!");
  step_ = kIspIdle;
  busy_ = false;
  StopProtocolTimers();
  CloseSerialLink();
  ShowIdle();
  Ended(IspOutcome::Cancelled);
}

// A refused image block erases its page and writes the page again from its
// first block; a refused loader block is simply sent again.
void IspEngine::Rewrite() {
  if (blockArea_ == kAreaXdata) {
    if (CountRewrite(kLoaderKeyBase + transferIndex_)) SendBlock();
    return;
  }
  const int page = transferIndex_ / static_cast<int>(kBlocksPerPage);
  if (!CountRewrite(page)) return;
  if (!Send(PageEraseFrame(kAreaFlash, static_cast<std::uint32_t>(transferIndex_)), true)) return;
  Log("--> 擦除PAGE... ");
  transferIndex_ = page * static_cast<int>(kBlocksPerPage);
  pageEraseAck_ = true;
}

bool IspEngine::CountRewrite(int key) {
  if (key == rewriteKey_) {
    ++rewriteCount_;
  } else {
    rewriteKey_ = key;
    rewriteCount_ = 1;
  }
  if (rewriteCount_ <= settings_.maxRewritesInARow) return true;
  Red("--> 重写次数过多!");
  FailIspOperation();
  return false;
}

// ------------------------------------------------------------- timers

void IspEngine::OnTimerTick(IspTimer timer) {
  switch (timer) {
    case IspTimer::Sync: {
      const auto request = HandshakeRequest();
      Send(request, false);
      break;
    }
    case IspTimer::Reopen:
      if (baudPhase_ != 1) break;
      ReopenAtGrantedRate();
      StopTimer(IspTimer::Reopen);
      baudPhase_ = 2;
      break;
    case IspTimer::BaudTest:
      if (baudPhase_ != 2) break;
      // The chip's boot loader needs a quiet line around the baud test.
      if (!viaDownloader_) effects_.Pause(100);
      if (!Send(BaudTestFrame(), true)) break;
      StopTimer(IspTimer::BaudTest);
      if (!viaDownloader_) effects_.Pause(100);
      step_ += 1;
      baudPhase_ = 0;
      break;
    case IspTimer::Reply:
      if (!busy_ || !AwaitsChipReply(step_)) break;
      Red("--> 芯片无应答，超时!");
      FailIspOperation();
      break;
    case IspTimer::Pause:
      break;
  }
}

// ------------------------------------------------------------- replies

void IspEngine::IspReceiveByte(std::uint8_t byte) {
  if (rxCount_ > 1000) rxCount_ = 0;
  rx_[static_cast<std::size_t>(rxCount_++)] = byte;
  switch (step_) {
    case 1: OnHandshakeByte(); break;
    case 2: OnBaudGrant(); break;
    case 3: OnBaudTestByte(); break;
    case 4: OnModelCheck(); break;
    case 5: OnErase(); break;
    case 6: OnBlockAck(); break;
    case 60: OnFirstLoaderAck(); break;
    case 61: OnLoaderAck(); break;
    case 100: OnDownloaderReport(); break;
    case 102: OnDownloaderVerifyReport(); break;
    default: break;
  }
}

std::optional<std::uint8_t> IspEngine::TakeAck() {
  if (rxCount_ < static_cast<int>(kAckLength)) return std::nullopt;
  rxCount_ = 0;
  const std::span<const std::uint8_t> f(rx_.data(), kAckLength);
  if (f[0] != kReplyHeader || f[1] != 0x03 || f[2] != kReplyAck || !CheckByteValid(f)) return std::nullopt;
  return f[3];
}

void IspEngine::OnHandshakeByte() {
  // Accept "OK"+x or AA "OK" x; drop a leading byte as soon as it cannot
  // start either, so noise before the answer is skipped.
  std::size_t accept = 0;
  if (rx_[0] == kReplyHeader) {
    if (rxCount_ >= 2 && rx_[1] != kO) { rxCount_ = 0; return; }
    if (rxCount_ >= 3 && rx_[2] != kK) { rxCount_ = 0; return; }
    if (rxCount_ >= 4) accept = 4;
  } else if (rx_[0] == kO) {
    if (rxCount_ >= 2 && rx_[1] != kK) { rxCount_ = 0; return; }
    if (rxCount_ >= 3) accept = 3;
  } else {
    rxCount_ = 0;
    return;
  }
  if (accept == 0) return;

  rxCount_ = 0;
  viaDownloader_ = rx_[accept - 1] == kDownloaderMark;
  Log(viaDownloader_ ? "--> 已连接到下载器！" : "--> 已连接目标芯片！");
  StopTimer(IspTimer::Sync);
  const int index = viaDownloader_ ? kDownloaderBaudIndex : job_.UpgradeBaudIndex;
  if (!Send(SetBaudFrame(static_cast<std::uint8_t>(index)), true)) return;
  step_ = 2;
  startTick_ = host_.NowMs();
}

void IspEngine::OnBaudGrant() {
  if (rxCount_ < static_cast<int>(kAckLength)) return;
  rxCount_ = 0;
  // The grant is taken on its fixed bytes; its check byte is not examined.
  if (rx_[0] != kReplyHeader || rx_[1] != 0x03 || rx_[2] != kReplyBaudGrant) return;
  if (rx_[3] != 0) {
    FailIspOperation();
    return;
  }
  if (rx_[4] >= BaudRateTable.size()) {
    Red("--> 波特率索引无效!");
    FailIspOperation();
    return;
  }
  baudPhase_ = 1;
  newBaudIndex_ = rx_[4];
  StartTimer(IspTimer::Reopen, 10);
  StartTimer(IspTimer::BaudTest, 10);
}

void IspEngine::OnBaudTestByte() {
  const int i = rxCount_ - 1;
  if (rx_[static_cast<std::size_t>(i)] != static_cast<std::uint8_t>(i)) {
    Red("--> 波特率测试出错!");
    FailIspOperation();
    return;
  }
  if (rxCount_ < static_cast<int>(kBaudTestLength)) return;
  rxCount_ = 0;

  if (viaDownloader_ && verifyStarted_) {
    if (!Send(TargetCheckFrame(job_.modelWord, job_.ImageChecksum), false)) return;
    StopTimer(IspTimer::Reply);
    Log("--> 正在检测目标芯片...");
    step_ = 102;
    return;
  }
  step_ = 4;
  if (verifyMode_) Log("--> 正在进行校验...");
  if (operation_ == 0) {
    if (!Send(ModelCheckFrame(job_.modelWord, job_.CalibrateRc), true)) return;
    if (!viaDownloader_) Log("--> 核对 MCU 型号... ");
  } else {
    step_ = 5;
    Send(EraseFrame(kAreaXdata), true);
  }
}

void IspEngine::OnModelCheck() {
  const auto st = TakeAck();
  if (!st) return;
  if (*st == 0) {
    if (viaDownloader_) {
      step_ = 5;
      SendFlashErase();
    } else {
      step_ = 60;
      StartLoader();
    }
    return;
  }
  if (!viaDownloader_) Red("--> 芯片型号不匹配， 请重新选择！");
  FinishIspOperation();
  Ended(IspOutcome::Failed);
}

void IspEngine::OnErase() {
  const auto st = TakeAck();
  if (!st) return;
  if (*st != 0) {
    Red("-->  擦除Flash失败!");
    FailIspOperation();
    return;
  }
  step_ = 6;
  if (operation_ == 0) {
    StartImageTransfer();
    SetProgressRange(0, static_cast<int>(job_.image->BlockCount));
  } else {
    StartLoader();
    SetProgressRange(0, transferEnd_);
  }
  SetProgress(0);
  // An image without a single block has nothing to wait for.
  if (busy_ && !moreBlocks_) TransferComplete();
}

void IspEngine::OnBlockAck() {
  const auto st = TakeAck();
  if (!st) return;
  if (pageEraseAck_) {
    if (*st != 0) {
      Red("--> 发生错误，正重写...");
      Rewrite();
      return;
    }
    pageEraseAck_ = false;
    SendBlock();  // the page's first block: the page is written again
    return;
  }
  if (*st != 0) {
    Red("--> 发生错误，正重写...");
    Rewrite();
    return;
  }
  if (!SendNextBlock()) TransferComplete();
}

void IspEngine::OnFirstLoaderAck() {
  const auto st = TakeAck();
  if (!st) return;
  if (*st != 0) {
    Red("-->  擦除xdata失败!");
    FailIspOperation();
    return;
  }
  step_ = 61;
  StartLoader();
}

void IspEngine::OnLoaderAck() {
  const auto st = TakeAck();
  if (!st) return;
  if (*st != 0) {
    Red("--> 发生错误，正重写...");
    Rewrite();
    return;
  }
  if (SendNextBlock()) return;
  Log("-->  擦除flash...");
  step_ = 5;
  SendFlashErase();
}

// Downloader reports: AA 04 kind st x code k. The count restarts at every
// seventh byte, whatever the bytes were.
std::optional<IspEngine::Report> IspEngine::TakeReport() {
  if (rxCount_ < static_cast<int>(kReportLength)) return std::nullopt;
  rxCount_ = 0;
  const std::span<const std::uint8_t> f(rx_.data(), kReportLength);
  if (f[0] != kReplyHeader || f[1] != 0x04 || !CheckByteValid(f)) return std::nullopt;
  return Report{f[2], f[3], f[5]};
}

// The box's reports end an operation without touching the progress bar: it
// keeps the last percent the box reported.
void IspEngine::EndByReport(IspOutcome outcome) {
  FinishIspOperation(false);
  Ended(outcome);
}

void IspEngine::OnDownloaderReport() {
  const auto report = TakeReport();
  if (!report) return;
  const auto [kind, st, code] = *report;
  auto end = [this](IspOutcome outcome) { EndByReport(outcome); };
  if (kind == kReportProgress) {
    SetProgress(std::min<int>(code, 100));
    return;
  }
  if (kind != kReportPhase) return;
  switch (code) {
    case 0x00:
      if (st == 0) {
        Log("--> 下载已完成，准备写入目标芯片！");
        Log("--> 正在检测目标芯片...");
      }
      break;
    case 0x01:
      if (st != 0) {
        Red("--> 没有检测到目标芯片， 请检查硬件连接！");
        Red("--> 目标文件已下载到下载器，可用下载器进行脱机烧录！");
        end(IspOutcome::StoredNoTarget);
      }
      break;
    case 0x02:
      if (st == 0) {
        Log("--> 已连接到目标芯片！");
        Log("--> 正在擦除目标芯片...");
        SetProgressRange(0, 100);
        SetProgress(0);
      } else {
        Red("--> 芯片型号不匹配， 请重新选择！");
        end(IspOutcome::Failed);
      }
      break;
    case 0x03:
      if (st == 0) {
        Log("--> 正在写入目标芯片...");
      } else {
        Red("--> 写目标芯片出错， 请重试！");
        end(IspOutcome::Failed);
      }
      break;
    case 0x04:
      if (st == 0) {
        Log("--> 写目标芯片完成！耗时：" + Elapsed() + "秒");
        end(IspOutcome::Written);
      }
      break;
    case 0x11:
      if (st != 0) {
        Red("--> 目标板的电源没有断开，请断开后再重试！");
        end(IspOutcome::Failed);
      }
      break;
    case 0x12:
      if (st != 0) Red("--> 请给目标板上电！");
      break;
    default:
      break;
  }
}

void IspEngine::OnDownloaderVerifyReport() {
  const auto report = TakeReport();
  if (!report) return;
  const auto [kind, st, code] = *report;
  auto end = [this](IspOutcome outcome) { EndByReport(outcome); };
  if (kind == kReportPhase) {
    if (code == 0x11 && st != 0) {
      Red("--> 目标板的电源没有断开，请断开后再重试！");
      end(IspOutcome::Failed);
    } else if (code == 0x12 && st != 0) {
      Red("--> 请给目标板上电！");
    }
    return;
  }
  if (kind != kReportVerify) return;
  switch (code) {
    case 0:
      Log("--> 目标文件校验码和芯片程序校验码一致，校验成功！耗时：" + Elapsed() + "秒！");
      end(IspOutcome::VerifyEqual);
      break;
    case 1:
      Red("--> 目标文件校验码和芯片程序校验码不一致， 校验失败！");
      end(IspOutcome::Failed);
      break;
    case 2:
      Red("--> 没有检测到目标芯片,请检查硬件连接！");
      end(IspOutcome::Failed);
      break;
    case 3:
      Red("--> 芯片型号不匹配，请重新选择！");
      end(IspOutcome::Failed);
      break;
    case 4:
      Log("--> 已连接到目标芯片，正在校验...");
      break;
    default:
      break;
  }
}

}  // namespace nrflash
