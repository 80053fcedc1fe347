// SPDX-License-Identifier: MIT
#include "sim/ProgrammerPeer.h"

#include <algorithm>
#include <charconv>

#include "image/ImageMath.h"
#include "programmer/ProgrammerReports.h"

namespace nrflash::sim {
namespace {

// Plays the device's side of a download as a state machine that its caller drives. Receive checks
// a report, works out the step it asks for, applies the unplug and silence options, then updates
// state_ and answers through Reply. Replies and burn status share Queue and its lastReportAt_, so
// they form one evenly spaced timeline. A flagged file tag ends the download and may set
// nextBurnAt_; Tick fires at that time and BurnCycle sets the next. Nothing here locks, so calls
// from several threads need a lock around them.
struct NamedStep {
  std::string_view name;
  ProgrammerStep::Kind kind;
};

constexpr NamedStep kSteps[] = {
    {"start", ProgrammerStep::Kind::Start},       {"model", ProgrammerStep::Kind::Model},
    {"flash-id", ProgrammerStep::Kind::FlashId},  {"length", ProgrammerStep::Kind::Length},
    {"checksum", ProgrammerStep::Kind::Checksum}, {"file-tag", ProgrammerStep::Kind::FileTag},
};
constexpr std::string_view kBlockPrefix = "block:";

constexpr SimMicros kMs = 1000;

// Most significant byte first: 00 00 01 F4 gives 500. The span must hold at least four bytes.
std::uint32_t BigEndian32(std::span<const std::uint8_t> b) {
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | std::uint32_t{b[3]};
}

}  // namespace

std::optional<ProgrammerStep> ParseProgrammerStep(std::string_view text) {
  for (const NamedStep& s : kSteps) {
    if (text == s.name) return ProgrammerStep{s.kind, 0};
  }
  if (!text.starts_with(kBlockPrefix)) return std::nullopt;
  const std::string_view digits = text.substr(kBlockPrefix.size());
  std::uint32_t block = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), block);
  // The number must fill the rest of the text: "block:12" gives 12, while "block:", "block:12x",
  // "block: 1" and a value beyond 32 bits give nullopt.
  if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return ProgrammerStep{ProgrammerStep::Kind::Block, block};
}

ProgrammerPeer::ProgrammerPeer(ProgrammerSimOptions options) : options_(std::move(options)) {
  // The longest reply, the checksum, puts five data bytes at indexes 2 to 6, so a report of at
  // least eight bytes holds every answer whole.
  options_.inReportSize = std::clamp<std::uint32_t>(options_.inReportSize, 8, kInReportSize);
  if (options_.preloaded) {
    state_.stored = true;
    // 8192 bytes of FF are enough to burn without a download. limitOn is still false, so these
    // burns go on unlimited until a model report sets a limit.
    state_.image.assign(0x2000, 0xFF);
    if (options_.burnEveryMs > 0) nextBurnAt_ = SimMicros{options_.burnEveryMs} * kMs;
  }
}

// The block index counts only for Kind::Block; an option that is not set matches nothing.
bool ProgrammerPeer::Matches(const std::optional<ProgrammerStep>& step, const ProgrammerStep& request) const {
  return step && step->kind == request.kind && (request.kind != ProgrammerStep::Kind::Block || step->block == request.block);
}

std::vector<std::uint8_t> ProgrammerPeer::InputReport(std::uint8_t code, std::span<const std::uint8_t> data) const {
  std::vector<std::uint8_t> r(options_.inReportSize, 0);
  r[1] = code;
  // Data starts behind the report id and the code; what does not fit is cut off, and unused bytes
  // stay zero.
  std::copy_n(data.begin(), std::min(data.size(), r.size() - 2), r.begin() + 2);
  return r;
}

void ProgrammerPeer::Queue(Actions& actions, std::vector<std::uint8_t> report, SimMicros notBefore) {
  // With an interval of 1000 us and the last report due at 5000, one asked for at 5200 goes out at
  // 6000, and one asked for at 9000 keeps its time. Due times therefore never decrease, which lets
  // the server look only at the front of its queue.
  const SimMicros due = std::max(notBefore, lastReportAt_ + SimMicros{options_.reportIntervalUs});
  lastReportAt_ = due;
  ++state_.reportsOut;
  actions.reports.push_back(Transmission{std::move(report), 0, due});
}

ProgrammerPeer::Actions ProgrammerPeer::Reply(std::uint8_t code, SimMicros now, std::vector<std::uint8_t> data) {
  Actions a;
  Queue(a, InputReport(code, data), now);
  return a;
}

ProgrammerPeer::Actions ProgrammerPeer::Receive(std::span<const std::uint8_t> r, SimMicros now) {
  if (r.size() != kOutReportSize || r[0] != 0x00) {
    ++state_.badReports;
    return {};
  }
  OutReport report;
  std::ranges::copy(r, report.begin());
  if (report[64] != ReportCheck(report)) {
    ++state_.badReports;
    return {};
  }
  // Counted before the request is looked up, so unknown requests and those met with silence are
  // included.
  ++state_.reportsIn;

  const std::uint8_t cls = report[1], sub = report[2];
  ProgrammerStep request;
  using K = ProgrammerStep::Kind;
  // The class is the byte count plus 2: with 60-byte blocks, 0x3E carries a full block. The index
  // has its high byte first, so 01 02 is block 258.
  if (cls >= 2 && cls <= 2 + kDataBlockSize) {
    request = {K::Block, (std::uint32_t{report[2]} << 8) | report[3]};
  } else if (cls == 0x81 && sub == 0x01) {
    request.kind = K::Start;
  } else if (cls == 0x97 && sub == 0x09) {
    request.kind = K::Model;
  } else if (cls == 0x81 && sub == 0x03) {
    request.kind = K::FlashId;
  } else if (cls == 0x83 && sub == 0x05) {
    request.kind = K::Length;
  } else if (cls == 0x81 && sub == 0x04) {
    request.kind = K::Checksum;
  } else if (cls == 0x9F && sub == 0x08) {
    request.kind = K::FileTag;
  } else {
    return {};  // not a request this programmer knows
  }

  // The order matters. A start ends the silence first, so silentAt set to start silences the peer
  // again at once. Unplugging is tested before silence and so works on a silent peer too. Neither
  // case reaches the switch, so the image and the stored flag stay as they were.
  if (request.kind == K::Start) silent_ = false;
  if (Matches(options_.unplugAt, request)) {
    options_.unplugAt.reset();
    Actions a;
    a.unplug = true;
    return a;
  }
  if (Matches(options_.silentAt, request)) silent_ = true;
  if (silent_) return {};

  switch (request.kind) {
    case K::Start:
      downloading_ = true;
      state_.stored = false;
      nextBurnAt_.reset();
      return Reply(kReplyStart, now);
    case K::Model: {
      // Low byte first, unlike the limit, the length and the block index.
      state_.modelWord = static_cast<std::uint16_t>(report[3] | (report[4] << 8));
      state_.modelName.clear();
      for (std::size_t i = 5; i < 5 + kModelNameBytes && report[i] != 0; ++i)
        state_.modelName.push_back(static_cast<char>(report[i]));
      state_.limitOn = report[20] == 0x01;
      state_.limit = BigEndian32(std::span(report).subspan(21, 4));
      // Model, name and limit are already stored here, so a refusal differs only in the first data
      // byte of the answer.
      if (options_.refuseModel) return Reply(kReplyModel, now, {0x00, 0x00});
      return Reply(kReplyModel, now, {0x01, 0x00});
    }
    case K::FlashId:
      return Reply(kReplyFlashId, now);
    case K::Length:
      capacity_ = (std::uint32_t{report[3]} << 8) | report[4];
      // Filling with FF makes a block that never arrives count as FF in the checksum and not as
      // leftovers of an earlier image.
      state_.image.assign(capacity_, 0xFF);
      return Reply(kReplyLength, now);
    case K::Block: {
      const std::size_t n = cls - 2u;
      const std::size_t offset = std::size_t{request.block} * kDataBlockSize;
      // A 100-byte image takes block 1 with 40 bytes (60 + 40 = 100) but not with 41. Blocks may
      // come in any order, and a repeated one overwrites the first.
      if (offset + n > state_.image.size()) {
        ++state_.badReports;  // outside the length it was told: dropped
        return {};
      }
      std::copy_n(report.begin() + 4, n, state_.image.begin() + static_cast<std::ptrdiff_t>(offset));
      ++state_.dataBlocks;
      return Reply(kReplyData, now);
    }
    case K::Checksum: {
      std::uint32_t sum = SumChecksum(state_.image);
      if (options_.wrongChecksum) sum += 1;
      return Reply(kReplyChecksum, now,
                   {0x00, static_cast<std::uint8_t>(sum >> 24), static_cast<std::uint8_t>(sum >> 16),
                    static_cast<std::uint8_t>(sum >> 8), static_cast<std::uint8_t>(sum)});
    }
    case K::FileTag:
      std::copy_n(report.begin() + 3, state_.fileTag.size(), state_.fileTag.begin());
      // Without the flag, or with an empty image, the tag is still kept and answered, but stored,
      // the burn counters and downloading_ keep their values.
      if (report[32] == 0x01 && !state_.image.empty()) {
        state_.stored = true;
        state_.burnCycles = 0;
        state_.chipsBurned = 0;
        state_.chipsFailed = 0;
        downloading_ = false;
        if (options_.burnEveryMs > 0) nextBurnAt_ = now + SimMicros{options_.burnEveryMs} * kMs;
      }
      return Reply(kReplyFileTag, now);
  }
  return {};
}

bool ProgrammerPeer::MayBurn() const {
  return state_.stored && !downloading_ && (!state_.limitOn || state_.chipsBurned < state_.limit);
}

ProgrammerPeer::Actions ProgrammerPeer::BurnCycle(SimMicros now) {
  Actions a;
  if (!MayBurn()) return a;
  const std::uint32_t cycle = ++state_.burnCycles;
  // Cycles count from 1, so 3 fails cycles 3, 6, 9. Zero is tested first because a remainder by
  // zero is undefined.
  auto fails = [cycle](std::uint32_t every) { return every != 0 && cycle % every == 0; };
  const bool fail1 = fails(options_.chip1FailsEvery);
  const bool fail2 = fails(options_.chip2FailsEvery);
  // MayBurn has made sure that chipsBurned is below the limit, so this cannot wrap. With a limit
  // of 5 and 4 burned, 1 is left: socket 2 sits out unless chip 1 fails, as a failed chip uses up
  // nothing.
  const std::uint32_t left = state_.limitOn ? state_.limit - state_.chipsBurned : 2;
  // Socket 2 only burns what the limit leaves once socket 1 is counted.
  const bool chip2 = left >= 2 || fail1;

  // A zero means no report: a failing chip 1 sends 14 11 10 and stops, a good one 14 11 12 13.
  const std::uint8_t chip1Steps[] = {0x14, 0x11, static_cast<std::uint8_t>(fail1 ? 0x10 : 0x12),
                                     static_cast<std::uint8_t>(fail1 ? 0x00 : 0x13)};
  const std::uint8_t chip2Steps[] = {0x24, 0x21, static_cast<std::uint8_t>(fail2 ? 0x20 : 0x22),
                                     static_cast<std::uint8_t>(fail2 ? 0x00 : 0x23)};
  SimMicros at = now;
  const SimMicros step = SimMicros{options_.burnStepMs} * kMs;
  // All reports are queued at once with due times ahead. Two good chips give nine reports, the
  // last one 8 x 150 = 1200 ms after the first at the default step.
  auto status = [&](std::uint8_t code) {
    const std::uint8_t data[] = {code};
    Queue(a, InputReport(kProgressReport, data), at);
    at += step;
  };
  status(kBurnCycleStart);
  for (std::size_t i = 0; i < 4; ++i) {
    if (chip1Steps[i] != 0) status(chip1Steps[i]);
    if (chip2 && chip2Steps[i] != 0) status(chip2Steps[i]);
  }
  state_.chipsBurned += (fail1 ? 0 : 1) + (chip2 && !fail2 ? 1 : 0);
  state_.chipsFailed += (fail1 ? 1 : 0) + (chip2 && fail2 ? 1 : 0);
  // Tested after the chips are counted, so the cycle that reaches the limit schedules no other.
  if (options_.burnEveryMs > 0 && MayBurn()) nextBurnAt_ = now + SimMicros{options_.burnEveryMs} * kMs;
  return a;
}

ProgrammerPeer::Actions ProgrammerPeer::Tick(SimMicros now) {
  if (!nextBurnAt_ || now < *nextBurnAt_) return {};
  // Cleared first, so only a cycle that really ran can set a next time. A late call runs one cycle
  // and does not make up for missed ones.
  nextBurnAt_.reset();
  return BurnCycle(now);
}

std::optional<SimMicros> ProgrammerPeer::NextWakeUp() const { return nextBurnAt_; }

}  // namespace nrflash::sim
