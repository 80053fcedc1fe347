// SPDX-License-Identifier: MIT
#include "programmer/ProgrammerEngine.h"

#include <algorithm>
#include <string>

namespace nrflash {
namespace {

// Runs a download as a state machine driven by the host's events, where step_ names the reply
// being waited for. StartProgrammerDownload searches and starts the pause timer; when that fires,
// SendStartReport sends the first request, and from then on a matching reply makes HandleReport
// send the next one or end the download. Reports and link failures enter through Take, which
// queues them in held_ while holding_ is set and dispatches them otherwise. Timers come in through
// OnTimer and are not queued. The result reaches the host through Ended, directly or by way of
// End.
constexpr const char* kNotFoundLine = NR_TRANSLATE_NOOP("nrflash", "--> 未检测到烧录器， 请检查烧录器是否已连接电脑！");
constexpr const char* kCannotOpenMessage = NR_TRANSLATE_NOOP("nrflash", "无法打开通信端口");
constexpr const char* kInitFailed = NR_TRANSLATE_NOOP("nrflash", "初始化失败!");
constexpr const char* kLinkLostLine = NR_TRANSLATE_NOOP("nrflash", "--> 烧录器断开连接，下载失败!");
constexpr const char* kDroppedLine = NR_TRANSLATE_N_NOOP("nrflash", "--> ISP模式下烧录器的 %n 个较早的报告已丢弃");

}  // namespace

ProgrammerEngine::ProgrammerEngine(ProgrammerHost& host, ProgrammerSettings settings)
    : host_(host), settings_(settings) {}

// ------------------------------------------------------------ start, cancel

void ProgrammerEngine::StartProgrammerDownload(ProgrammerJob job) {
  // A start during a download is ignored: the running job stays and no OperationEnded is sent for
  // the refused one.
  if (step_ != ProgrammerStep::Idle) return;
  failure_ = Text();
  if (!job.image || job.image->bytes.empty()) {
    Ended(ProgrammerOutcome::Failed);
    return;
  }
  job_ = std::move(job);
  DataBlockIndex_ = 0;
  DataBlockCount_ = 0;
  DataSent_ = false;

  // Log keeps a red line as the failure only during a download, and step_ is still Idle while
  // searching. This flag lets the search's red line reach the result.
  downloadStarting_ = true;
  const bool found = Search();
  downloadStarting_ = false;
  if (!found) {
    Ended(ProgrammerOutcome::NoProgrammer);
    return;
  }
  // The programmer wants a moment after it was opened before the first report.
  step_ = ProgrammerStep::Start;
  // step_ is already Start during the pause, so starting_ marks that nothing was sent yet:
  // HandleReport drops replies and OnTimer ignores a reply timeout until SendStartReport clears
  // it.
  starting_ = true;
  pauseTimerRunning_ = true;
  host_.StartTimer(ProgrammerTimer::StartPause, kStartPauseMs);
}

// The search's own messages: a box for each programmer that could not be
// opened, the red line when none was there at all.
bool ProgrammerEngine::Search() {
  const ProgrammerSearch search = host_.FindProgrammer();
  // The boxes appear even when a later programmer was opened. With two unopenable and none found
  // there are two boxes and no red line, so the result's failure text stays empty.
  for (int i = 0; i < search.unopenable; ++i) host_.ShowMessage(kCannotOpenMessage);
  if (!search.found && search.unopenable == 0) Log(kNotFoundLine, LogColour::Red);
  return search.found;
}

bool ProgrammerEngine::ListenToProgrammer() {
  // A download starts the reader itself after its start report, so there is nothing to do here.
  if (step_ != ProgrammerStep::Idle) return true;
  if (!Search()) return false;
  host_.StartReader();
  return true;
}

void ProgrammerEngine::SendStartReport() {
  starting_ = false;
  if (!host_.SendOutReport(ReportStart())) {
    step_ = ProgrammerStep::Idle;
    Log(Text::Format("--> %1", {Text(kInitFailed)}), LogColour::Red);
    host_.ShowMessage(kInitFailed);
    Ended(ProgrammerOutcome::LinkLost);
    return;
  }
  host_.ShowDownloading(true);
  host_.StartReader();
  StartReplyTimer();
}

void ProgrammerEngine::CancelProgrammerDownload() {
  // Read before step_ is reset below. An idle cancel still resets the flags and the buttons but
  // reports no end.
  const bool wasDownloading = step_ != ProgrammerStep::Idle;
  if (pauseTimerRunning_) {
    host_.StopTimer(ProgrammerTimer::StartPause);
    pauseTimerRunning_ = false;
  }
  StopReplyTimer();
  replyTimerResting_ = false;
  starting_ = false;
  step_ = ProgrammerStep::Idle;
  DataSent_ = false;
  host_.ShowDownloading(false);
  if (wasDownloading) Ended(ProgrammerOutcome::Cancelled);
}

void ProgrammerEngine::Ended(ProgrammerOutcome outcome) {
  const bool failed = outcome != ProgrammerOutcome::Stored && outcome != ProgrammerOutcome::Cancelled;
  host_.OperationEnded(ProgrammerResult{outcome, failed ? failure_ : Text()});
}

// Everything is reset before Ended, so a host that starts another download from OperationEnded
// finds the engine Idle and is not turned away.
void ProgrammerEngine::End(ProgrammerOutcome outcome) {
  if (pauseTimerRunning_) {
    host_.StopTimer(ProgrammerTimer::StartPause);
    pauseTimerRunning_ = false;
  }
  StopReplyTimer();
  replyTimerResting_ = false;
  starting_ = false;
  step_ = ProgrammerStep::Idle;
  DataSent_ = false;
  host_.ShowDownloading(false);
  Ended(outcome);
}

void ProgrammerEngine::Fail(std::string_view redLine, ProgrammerOutcome outcome) {
  // Must come before End: once step_ is Idle, Log would no longer record the line as the
  // download's failure.
  Log(redLine, LogColour::Red);
  End(outcome);
}

// ------------------------------------------------------------------ events

void ProgrammerEngine::OnInputReport(std::span<const std::uint8_t> report) {
  Take(Event{Event::Kind::Report, InputReport(report)});
}

void ProgrammerEngine::OnLinkFailed() { Take(Event{Event::Kind::LinkFailed, InputReport()}); }

void ProgrammerEngine::OnWriteFailed() { Take(Event{Event::Kind::WriteFailed, InputReport()}); }

// Held while the mode holds them, handled at once otherwise.
void ProgrammerEngine::Take(const Event& event) {
  if (holding_) {
    Hold(event);
  } else {
    Dispatch(event);
  }
}

// A link's failure is always kept; of the reports, the newest.
void ProgrammerEngine::Hold(const Event& event) {
  if (event.kind == Event::Kind::Report) {
    // At the limit a report is certainly in held_, so the search cannot come back empty-handed.
    // The 257th report removes the oldest, heldReports_ goes from 256 to 255 and back to 256, and
    // droppedReports_ becomes 1. Failures are not counted and are skipped by the search.
    if (heldReports_ == kHeldReportLimit) {
      const auto oldest = std::find_if(held_.begin(), held_.end(),
                                       [](const Event& e) { return e.kind == Event::Kind::Report; });
      held_.erase(oldest);
      --heldReports_;
      ++droppedReports_;
    }
    ++heldReports_;
  }
  held_.push_back(event);
}

void ProgrammerEngine::Dispatch(const Event& event) {
  switch (event.kind) {
    case Event::Kind::Report:
      HandleReport(event.report);
      return;
    case Event::Kind::LinkFailed:
      if (step_ != ProgrammerStep::Idle) Fail(kLinkLostLine, ProgrammerOutcome::LinkLost);
      return;
    case Event::Kind::WriteFailed:
      if (step_ == ProgrammerStep::Idle) return;
      // step_ is Start from the pause onwards; only with starting_ cleared has the start report
      // been handed over.
      if (step_ == ProgrammerStep::Start && !starting_) {
        // The start report itself did not go out.
        Log(Text::Format("--> %1", {Text(kInitFailed)}), LogColour::Red);
        host_.ShowMessage(kInitFailed);
        End(ProgrammerOutcome::LinkLost);
        return;
      }
      Fail(kLinkLostLine, ProgrammerOutcome::LinkLost);
      return;
  }
}

void ProgrammerEngine::OnTimer(ProgrammerTimer timer) {
  switch (timer) {
    case ProgrammerTimer::StartPause:
      if (!pauseTimerRunning_) return;  // stopped after it fired
      pauseTimerRunning_ = false;
      if (starting_) SendStartReport();
      return;
    case ProgrammerTimer::Reply:
      // As with the pause, a timeout that was already on its way when the timer was stopped must
      // not end the download.
      if (!replyTimerRunning_) return;
      replyTimerRunning_ = false;
      if (step_ != ProgrammerStep::Idle && !starting_) Fail(NR_TRANSLATE_NOOP("nrflash", "--> 烧录器无应答!"), ProgrammerOutcome::Failed);
      return;
  }
}

void ProgrammerEngine::SetWorkMode(WorkMode mode) {
  const bool hold = mode == WorkMode::Isp;
  if (hold == holding_) return;
  holding_ = hold;
  if (hold) {
    // Nothing is dispatched during the hold, so a running timeout would end the download although
    // the reply may be waiting in held_. The flag remembers to start it again.
    if (replyTimerRunning_) {
      StopReplyTimer();
      replyTimerResting_ = true;
    }
    return;
  }
  // Logged before the held reports are handled, as the dropped ones were older than those still
  // queued.
  if (droppedReports_ > 0) {
    Log(Text::Counted(kDroppedLine, static_cast<long long>(droppedReports_)));
    droppedReports_ = 0;
  }
  // holding_ is checked on each pass because Dispatch calls the host, which may switch back to ISP
  // mode; the rest then stays queued. The event is copied and removed first, so the queue and its
  // count are consistent during that call.
  while (!holding_ && !held_.empty()) {
    const Event e = held_.front();
    held_.pop_front();
    if (e.kind == Event::Kind::Report) --heldReports_;
    Dispatch(e);
  }
  // The wait begins again with the full replyTimeoutMs, not with what was left. If the hold
  // resumed during the loop, StartReplyTimer merely sets the resting flag again.
  if (replyTimerResting_) {
    replyTimerResting_ = false;
    if (step_ != ProgrammerStep::Idle && !starting_) StartReplyTimer();
  }
}

// ---------------------------------------------------------------- sequence

void ProgrammerEngine::HandleReport(const InputReport& report) {
  if (step_ == ProgrammerStep::Idle) {
    if (report.ReplyCode() == kProgressReport) HandleProgressReport(report);
    return;
  }
  if (starting_) return;  // nothing has been asked yet
  const std::uint8_t code = report.ReplyCode();
  // In each case step_ moves on only after Request succeeded. A failed Request has already ended
  // the download and set step_ to Idle, so setting the next step regardless would revive a
  // finished download.
  switch (step_) {
    case ProgrammerStep::Start:
      if (code != kReplyStart) return;
      Log(NR_TRANSLATE_NOOP("nrflash", "--> 升级开始"));
      if (!Request(ReportModel(job_.modelWord, job_.modelName, job_.BurnLimitEnabled,
                               job_.BurnLimitEnabled ? job_.BurnLimit : 0)))
        return;
      Log(NR_TRANSLATE_NOOP("nrflash", "--> 发送mcu型号"));
      step_ = ProgrammerStep::Model;
      return;
    case ProgrammerStep::Model:
      if (code != kReplyModel) return;
      if (!report.ModelAccepted()) {
        Fail(NR_TRANSLATE_NOOP("nrflash", "--> 烧录器不支持该芯片型号!"), ProgrammerOutcome::Failed);
        return;
      }
      Log(NR_TRANSLATE_NOOP("nrflash", "--> 获取FlashID"));
      if (!Request(ReportFlashId())) return;
      step_ = ProgrammerStep::FlashId;
      return;
    case ProgrammerStep::FlashId: {
      if (code != kReplyFlashId) return;
      Log(NR_TRANSLATE_NOOP("nrflash", "--> 设置长度"));
      const std::uint32_t capacity = job_.image->FlashCapacity();
      plan_ = PlanDataBlocks(capacity);
      DataBlockCount_ = plan_.DataBlockCount;
      DataBlockIndex_ = 0;
      DataSent_ = false;
      // The range counts full blocks only. A shorter final block leaves DataBlockIndex_ unchanged,
      // so the bar is already full when that block goes out.
      host_.SetProgressRange(0, static_cast<int>(DataBlockCount_));
      host_.SetProgress(0);
      if (!Request(ReportLength(capacity))) return;
      step_ = ProgrammerStep::Length;
      return;
    }
    case ProgrammerStep::Length:
      if (code != kReplyLength) return;
      Log(NR_TRANSLATE_NOOP("nrflash", "--> 正在发送数据"));
      // The first block goes out from Length; SendNextDataBlock itself sets the step to Data, or
      // to LastData when one block is the whole image.
      SendNextDataBlock();
      return;
    case ProgrammerStep::Data:
      if (code != kReplyData) return;
      SendNextDataBlock();
      return;
    case ProgrammerStep::LastData:
      if (code != kReplyData) return;
      Log(NR_TRANSLATE_NOOP("nrflash", "--> 获取校验码"));
      if (!Request(ReportChecksumQuery())) return;
      step_ = ProgrammerStep::Checksum;
      return;
    case ProgrammerStep::Checksum:
      if (code != kReplyChecksum) return;
      if (report.ChecksumValue() != job_.image->ImageChecksum) {
        Fail(NR_TRANSLATE_NOOP("nrflash", "--> 校验码错误，下载失败!"), ProgrammerOutcome::Failed);
        return;
      }
      Log(NR_TRANSLATE_NOOP("nrflash", "--> 校验成功"));
      if (!Request(ReportFileTag(job_.fileTag))) return;
      step_ = ProgrammerStep::FileTag;
      return;
    case ProgrammerStep::FileTag:
      if (code != kReplyFileTag) return;
      StopReplyTimer();
      Log(NR_TRANSLATE_NOOP("nrflash", "--> 烧录成功!"));
      End(ProgrammerOutcome::Stored);
      return;
    default:
      return;
  }
}

void ProgrammerEngine::HandleProgressReport(const InputReport& report) {
  const std::uint8_t status = report.Status();
  if (status == kBurnCycleStart) {
    host_.ClearLog();
    Log(NR_TRANSLATE_NOOP("nrflash", "--> 芯片1：开始同步"));
    Log(NR_TRANSLATE_NOOP("nrflash", "--> 芯片2：开始同步"));
    return;
  }
  // A status without a line of its own is ignored.
  if (const auto line = ProgressReportLine(status)) Log(line->text, line->colour);
}

bool ProgrammerEngine::Request(const OutReport& report) {
  if (!host_.SendOutReport(report)) {
    Fail(kLinkLostLine, ProgrammerOutcome::LinkLost);
    return false;
  }
  // The timer is not stopped when a reply arrives; each request starts it anew, so the timeout
  // covers one reply and not the whole download. This relies on StartTimer replacing a pending
  // timer of the same kind.
  StartReplyTimer();
  return true;
}

// Full blocks first; the final block of r bytes keeps its index (it is not
// counted in DataBlockIndex). DataSent marks the last block of the image.
void ProgrammerEngine::SendNextDataBlock() {
  // The image must hold at least FlashCapacity bytes, since subspan does not check its bounds.
  const std::vector<std::uint8_t>& bytes = job_.image->bytes;
  OutReport report;
  if (DataBlockIndex_ < DataBlockCount_) {
    const std::size_t offset = std::size_t{DataBlockIndex_} * kDataBlockSize;
    report = ReportData(DataBlockIndex_, std::span(bytes).subspan(offset, kDataBlockSize));
    ++DataBlockIndex_;
    // With two full blocks exactly, sending block 1 raises the index to 2 and marks the end here;
    // otherwise the next reply would send an empty block. With 5 bytes more, the flag stays clear
    // and the next call sends block 2 with those 5 bytes.
    if (plan_.LastBlockFull && DataBlockIndex_ == DataBlockCount_) DataSent_ = true;
  } else {
    const std::size_t offset = std::size_t{DataBlockIndex_} * kDataBlockSize;
    report = ReportData(DataBlockIndex_, std::span(bytes).subspan(offset, plan_.finalBlockBytes));
    DataSent_ = true;
  }
  host_.SetProgress(static_cast<int>(DataBlockIndex_));
  if (!Request(report)) return;
  if (DataSent_) {
    Log(NR_TRANSLATE_NOOP("nrflash", "--> 数据发送完成"));
    DataSent_ = false;
    step_ = ProgrammerStep::LastData;
  } else {
    step_ = ProgrammerStep::Data;
  }
}

void ProgrammerEngine::StartReplyTimer() {
  // The pause timer also runs in ISP mode, so SendStartReport can arrive here during a hold; the
  // timeout then waits for the release.
  if (holding_) {
    replyTimerResting_ = true;
    return;
  }
  replyTimerRunning_ = true;
  host_.StartTimer(ProgrammerTimer::Reply, settings_.replyTimeoutMs);
}

void ProgrammerEngine::StopReplyTimer() {
  // Leaves replyTimerResting_ alone; End and CancelProgrammerDownload clear it themselves, so that
  // a release does not restart the wait.
  if (!replyTimerRunning_) return;
  host_.StopTimer(ProgrammerTimer::Reply);
  replyTimerRunning_ = false;
}

}  // namespace nrflash
