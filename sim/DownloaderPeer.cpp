// SPDX-License-Identifier: MIT
#include "sim/DownloaderPeer.h"

#include <algorithm>

#include "image/ImageMath.h"

namespace nrflash::sim {
namespace {

// Phase codes of kReportPhase.
constexpr std::uint8_t kPhaseImageReceived = 0x00;
constexpr std::uint8_t kPhaseNoTarget = 0x01;
constexpr std::uint8_t kPhaseTargetConnected = 0x02;
constexpr std::uint8_t kPhaseWriting = 0x03;
constexpr std::uint8_t kPhaseWriteComplete = 0x04;
constexpr std::uint8_t kPhasePowerStillOn = 0x11;
constexpr std::uint8_t kPhasePowerMissing = 0x12;
// Codes of kReportVerify.
constexpr std::uint8_t kVerifyEqual = 0;
constexpr std::uint8_t kVerifyDiffer = 1;
constexpr std::uint8_t kVerifyNoTarget = 2;
constexpr std::uint8_t kVerifyWrongModel = 3;
constexpr std::uint8_t kVerifyConnected = 4;

// Exact body lengths, counted from the command byte and without the check byte. OnFrame refuses a
// known command of any other length, so the handlers can index their fields without checking the
// size.
constexpr std::size_t kSetBaudBody = 2;
constexpr std::size_t kBaudTestBody = 1;
constexpr std::size_t kModelCheckBody = 4;
constexpr std::size_t kEraseBody = 2;
constexpr std::size_t kWriteBlockBody = kMaxShortBody;
constexpr std::size_t kEndBody = 1;
constexpr std::size_t kTargetCheckBody = 7;
constexpr std::size_t kCancelBody = 1;

// The status matters as much as the code: phase 2 with status 0 means connected, with status 1 it
// means the wrong model.
Frame Phase(std::uint8_t code, bool ok) { return ReportFrame(kReportPhase, ok ? kStatusOk : kStatusFailed, code); }
Frame Progress(std::uint8_t percent) { return ReportFrame(kReportProgress, kStatusOk, percent); }
// The outcome sits in the code alone; the status stays 0 even for a missing target or a
// difference.
Frame VerifyResult(std::uint8_t code) { return ReportFrame(kReportVerify, kStatusOk, code); }

const ChipModel* ModelByIspWord(std::uint16_t word) {
  for (const ChipModel& m : ChipCatalog()) {
    if (m.IspModelWord == word) return &m;
  }
  return nullptr;
}

std::uint16_t IspWordOf(ChipCode code) {
  const ChipModel* m = FindChipByCode(code);
  return m == nullptr ? 0 : m->IspModelWord;
}

}  // namespace

// The model word, the link and the target's size all come from options_, so it must stay declared
// before them. The target starts erased.
DownloaderPeer::DownloaderPeer(DownloaderSimOptions options)
    : options_(std::move(options)),
      targetModelWord_(IspWordOf(options_.targetModel)),
      link_(options_),
      target_(FlashCapacityOf(options_.targetModel), 0xFF) {
  // A shorter preset leaves the rest of the target at FF, a longer one is cut.
  const std::size_t n = std::min(target_.size(), options_.targetFlash.size());
  std::copy_n(options_.targetFlash.begin(), n, target_.begin());
}

std::vector<std::uint8_t> DownloaderPeer::StoredImage() const {
  // Cuts the image after the highest block written: if that is block 2, three blocks of 128 give
  // 384 bytes.
  const std::size_t n = std::min<std::size_t>(store_.size(), std::size_t{storedBlocks_} * kIspBlockSize);
  return {store_.begin(), store_.begin() + static_cast<std::ptrdiff_t>(n)};
}

PeerActions DownloaderPeer::Receive(std::uint8_t byte, std::uint32_t lineBaud, SimMicros now) {
  if (hungUp_) return {};
  const PeerLink::Received got = link_.Take(byte, lineBaud, now);
  PeerActions out;
  if (got.handshake) {
    out = link_.AnswerHandshake(kDownloaderMark);
  } else if (got.frame) {
    out = OnFrame(*got.frame);
  }
  // Once set, this makes Receive and Tick return nothing and NextWakeUp ask for no more calls.
  hungUp_ = out.hangUp;
  return out;
}

PeerActions DownloaderPeer::Tick(SimMicros now) {
  PeerActions out;
  if (hungUp_) return out;
  // A late call catches up on every step due, each still sent with its own planned time.
  while (!plan_.empty() && plan_.front().at <= now) {
    Step step = std::move(plan_.front());
    plan_.pop_front();
    // The target changes before the report goes out, so a report never runs ahead of the flash
    // contents.
    ApplyToTarget(step);
    link_.AccountWork(step.workSeconds);
    link_.Send(out, std::move(step.report), step.at);
    ++link_.Counters().reportsSent;
    if (link_.HangsUpAt(HangUpPoint::Step::Reports)) {
      // The remaining steps are dropped, but what the first one did to the target stays.
      plan_.clear();
      hungUp_ = out.hangUp = true;
      return out;
    }
    if (plan_.empty()) {
      out.transmissions.back().awaited = true;  // the report that ends the operation
      // Must follow Send: ending the session puts the rate back to 1200, and the last report still
      // belongs to the session's rate.
      EndSession();
    }
  }
  // Read after the loop, because a session ended there has no deadline any more and so is not
  // ended twice.
  const auto deadline = link_.IdleDeadline();
  if (plan_.empty() && deadline && now >= *deadline) EndSession();
  return out;
}

std::optional<SimMicros> DownloaderPeer::NextWakeUp() const {
  if (hungUp_) return std::nullopt;
  // Tick ignores the idle deadline while steps are planned, so the next step alone decides.
  if (!plan_.empty()) return plan_.front().at;
  return link_.IdleDeadline();
}

PeerActions DownloaderPeer::OnFrame(const Frame& frame) {
  const std::uint8_t command = frame[2];
  const std::size_t body = frame[1];
  if (Reporting()) {
    // While the box works on its target it only listens for a cancel.
    if (command == kCmdCancel && body == kCancelBody) {
      // Steps already applied stay on the target, and the cancel itself gets no answer.
      plan_.clear();
      EndSession();
    }
    return {};
  }
  switch (command) {
    case kCmdSetBaud:
      if (body == kSetBaudBody) return link_.GrantBaud(frame[3], kDownloaderBaudIndex);
      break;
    case kCmdBaudTest:
      if (body == kBaudTestBody) return link_.AnswerBaudTest();
      break;
    case kCmdModelCheck:
      if (body == kModelCheckBody) return ModelCheck(frame);
      break;
    case kCmdErase:
      if (body == kEraseBody) return Erase(frame);
      break;
    case kCmdWriteBlock:
      if (body == kWriteBlockBody) return WriteBlock(frame);
      break;
    case kCmdEnd:
      if (body != kEndBody) break;
      // No ack is sent: the reports are the answer, and Tick sends them once they are due.
      PlanProgramReports(link_.MessageEnd());
      return {};
    case kCmdTargetCheck:
      if (body != kTargetCheckBody) break;
      // The model word comes low byte first, the checksum high byte first: 34 12 is word 0x1234,
      // 00 01 02 03 is sum 0x00010203.
      PlanVerifyReports(link_.MessageEnd(), static_cast<std::uint16_t>(frame[3] | frame[4] << 8),
                        static_cast<std::uint32_t>(frame[5]) << 24 | static_cast<std::uint32_t>(frame[6]) << 16 |
                            static_cast<std::uint32_t>(frame[7]) << 8 | frame[8]);
      return {};
    case kCmdCancel:
      // Nothing to stop outside the reports.
      if (body == kCancelBody) return {};
      break;
    default:
      break;
  }
  // Unknown commands and wrong lengths end here, refused with the command echoed.
  return link_.Ack(command, false);
}

PeerActions DownloaderPeer::ModelCheck(const Frame& frame) {
  if (link_.HangsUpAt(HangUpPoint::Step::Model)) return PeerActions::HangUp();
  // The box takes any model it knows; the target is checked when it is burnt.
  const std::uint16_t word = static_cast<std::uint16_t>(frame[3] | frame[4] << 8);
  const ChipModel* model = ModelByIspWord(word);
  if (model == nullptr || frame[5] > 1) return link_.Ack(kCmdModelCheck, false);
  // Nothing changes before this point, so a refused check leaves the earlier image and its model
  // in place. An accepted one discards the image, even for the same model.
  imageModelWord_ = word;
  store_.assign(FlashCapacityOf(model->code), 0xFF);
  storedBlocks_ = 0;
  return link_.Ack(kCmdModelCheck, true);
}

PeerActions DownloaderPeer::Erase(const Frame& frame) {
  if (link_.HangsUpAt(HangUpPoint::Step::Erase)) return PeerActions::HangUp();
  // The store is empty until a model check succeeds, so an erase before that is refused.
  if (frame[3] != kAreaFlash || store_.empty()) return link_.Ack(kCmdErase, false);
  std::fill(store_.begin(), store_.end(), 0xFF);
  storedBlocks_ = 0;
  ++link_.Counters().erases;
  return link_.Ack(kCmdErase, true);
}

PeerActions DownloaderPeer::WriteBlock(const Frame& frame) {
  const std::uint32_t address = FrameAddress(frame);
  const bool aligned = address % kIspBlockSize == 0;
  const std::uint32_t block = address / kIspBlockSize;
  // Only an aligned address names a block; 0x181 would round down to block 3. This comes before
  // the range checks, so the hang-up also happens for a block that would be refused.
  if (aligned && link_.HangsUpAt(HangUpPoint::Step::Block, block)) return PeerActions::HangUp();
  // The test against the store's size must precede the subtraction, which would wrap for a larger
  // address. It also refuses every write while the store is empty.
  if (frame[3] != kAreaFlash || frame[7] != kIspBlockSize || !aligned || address >= store_.size() ||
      store_.size() - address < kIspBlockSize) {
    return link_.Ack(kCmdWriteBlock, false);
  }
  // The data follows 55 L, the command, the area, three address bytes and the length, hence offset
  // 8.
  std::copy_n(frame.begin() + 8, kIspBlockSize, store_.begin() + address);
  // Rewriting a lower block does not shorten the image.
  storedBlocks_ = std::max(storedBlocks_, block + 1);
  ++link_.Counters().blocksWritten;
  return link_.Ack(kCmdWriteBlock, true);
}

// Steps must be added in time order, since Tick looks only at the front. Callers set the erase and
// write marks on plan_.back() afterwards.
void DownloaderPeer::Add(SimMicros at, Frame report, double workSeconds) {
  plan_.push_back(Step{at, std::move(report), false, 0, workSeconds});
}

bool DownloaderPeer::PlanTargetPower(SimMicros& t) {
  if (options_.targetPowerOn) {
    Add(t, Phase(kPhasePowerStillOn, false));
    return false;
  }
  if (options_.powerMissingMs) {
    Add(t, Phase(kPhasePowerMissing, false));
    // Moves the caller's clock, so all later reports wait: 500 ms adds 500000 us.
    t += static_cast<SimMicros>(*options_.powerMissingMs) * 1000;
  }
  return true;
}

void DownloaderPeer::PlanProgramReports(SimMicros start) {
  SimMicros t = start;
  plan_.clear();
  targetBlocksWritten_ = 0;
  Add(t, Phase(kPhaseImageReceived, true));
  if (options_.noTarget) {
    // The box keeps the image for burning targets on its own.
    Add(t, Phase(kPhaseNoTarget, false));
    return;
  }
  if (!PlanTargetPower(t)) return;
  // The first point where the image's model is compared with the target's.
  if (options_.wrongTargetModel || imageModelWord_ != targetModelWord_) {
    Add(t, Phase(kPhaseTargetConnected, false));
    return;
  }
  Add(t, Phase(kPhaseTargetConnected, true));
  // The erase happens when Tick reaches this step, not while planning.
  plan_.back().eraseTarget = true;
  Add(t, Phase(kPhaseWriting, true));

  const std::uint32_t count = storedBlocks_;
  const double blockSeconds = static_cast<double>(options_.targetBlockUs) / 1e6;
  int lastPercent = -1;
  std::uint32_t accounted = 0;
  // Reports only when the whole percent changes. With 300 blocks, block 1 reports 0 %, block 2 is
  // skipped, and block 3 reports 1 % and carries the work time of two blocks.
  for (std::uint32_t i = 0; i < count; ++i) {
    t += options_.targetBlockUs;
    const int percent = static_cast<int>((std::uint64_t{i} + 1) * 100 / count);
    if (percent == lastPercent) continue;
    lastPercent = percent;
    Add(t, Progress(static_cast<std::uint8_t>(percent)), (i + 1 - accounted) * blockSeconds);
    plan_.back().writeTargetUpTo = i + 1;
    accounted = i + 1;
  }
  // With no blocks the loop, and its division by count, never runs; 100 % is still reported.
  if (count == 0) Add(t, Progress(100));
  Add(t, Phase(kPhaseWriteComplete, true));
  plan_.back().writeTargetUpTo = count;
}

void DownloaderPeer::PlanVerifyReports(SimMicros start, std::uint16_t modelWord, std::uint32_t checksum) {
  SimMicros t = start;
  plan_.clear();
  targetBlocksWritten_ = 0;
  if (options_.noTarget) {
    Add(t, VerifyResult(kVerifyNoTarget));
    return;
  }
  if (!PlanTargetPower(t)) return;
  if (options_.wrongTargetModel || modelWord != targetModelWord_) {
    Add(t, VerifyResult(kVerifyWrongModel));
    return;
  }
  Add(t, VerifyResult(kVerifyConnected));
  // The box reads the whole target flash to sum it.
  const std::size_t blocks = target_.size() / kIspBlockSize;
  t += static_cast<SimMicros>(blocks) * options_.targetBlockUs;
  // Compared now though reported later: during the reports only a cancel is obeyed, so the target
  // cannot change in between. Erased bytes count in the sum too.
  const bool equal = SumChecksum(target_) == checksum;
  Add(t, VerifyResult(equal ? kVerifyEqual : kVerifyDiffer),
      static_cast<double>(blocks) * options_.targetBlockUs / 1e6);
}

void DownloaderPeer::ApplyToTarget(const Step& step) {
  if (step.eraseTarget) {
    std::fill(target_.begin(), target_.end(), 0xFF);
    targetBlocksWritten_ = 0;
  }
  // Continues where the last step stopped; a step whose mark is 0 writes nothing.
  for (; targetBlocksWritten_ < step.writeTargetUpTo; ++targetBlocksWritten_) {
    const std::size_t from = std::size_t{targetBlocksWritten_} * kIspBlockSize;
    if (from >= store_.size() || from >= target_.size()) break;
    const std::size_t n = std::min({kIspBlockSize, store_.size() - from, target_.size() - from});
    // Programming flash can only clear bits: F0 written with 3C gives 30. After an erase the image
    // byte arrives unchanged.
    for (std::size_t i = 0; i < n; ++i) target_[from + i] &= store_[from + i];
  }
}

void DownloaderPeer::EndSession() { link_.EndSession(); }

}  // namespace nrflash::sim
