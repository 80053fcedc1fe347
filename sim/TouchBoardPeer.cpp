// SPDX-License-Identifier: MIT
#include "sim/TouchBoardPeer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "sim/LineRate.h"
#include "touch/TouchFrames.h"

namespace nrflash::sim {
namespace {

constexpr std::uint32_t kBoardBaud = 1200;
constexpr std::uint32_t kTargetBaud = 115200;
// The target report waits until the tool's port has been at 115200 this
// long, so that it is not discarded with the input the tool clears on opening.
constexpr SimMicros kListenSettleUs = 20'000;
constexpr SimMicros kRateCheckUs = 5'000;

// The touch script, in microseconds of the target's running time.
constexpr SimMicros kFirstTouchUs = 500'000;
constexpr SimMicros kTouchCycleUs = 800'000;  // one key after another
constexpr SimMicros kTouchHoldUs = 450'000;

std::uint8_t Hi(std::int32_t v) { return static_cast<std::uint8_t>((v >> 8) & 0xFF); }
std::uint8_t Lo(std::int32_t v) { return static_cast<std::uint8_t>(v & 0xFF); }
// Held to 0..65535 because each value travels as two bytes, split by Hi and Lo.
std::int32_t Clamp16(double v) { return static_cast<std::int32_t>(std::clamp(std::lround(v), 0L, 65535L)); }

// A few counts of sensor noise, the same for the same moment and channel.
std::int32_t Noise(SimMicros t, std::uint32_t channel) {
  // Time is cut into steps of 50 ms, so the noise of a channel holds still within a step. The
  // modulo at the end leaves a value from -4 to 4.
  std::uint32_t x = static_cast<std::uint32_t>(t / 50'000) * 2654435761u ^ (channel + 1) * 40503u;
  x ^= x >> 15;
  x *= 2246822519u;
  x ^= x >> 13;
  return static_cast<std::int32_t>(x % 9) - 4;
}

double Wave(SimMicros t, double periodSeconds, double phase) {
  return std::sin(2 * std::numbers::pi * static_cast<double>(t) / 1e6 / periodSeconds + phase);
}

}  // namespace

TouchBoardPeer::TouchBoardPeer(TouchSimOptions options) : options_(std::move(options)) {
  // Thresholds run 60, 70, 80, 90, 100 and start over: slot 7 gets 60 + 10 * 2 = 80. The whole
  // array is filled, whatever the number of channels.
  for (std::size_t i = 0; i < thresholds_.size(); ++i) thresholds_[i] = 60 + 10 * static_cast<std::int32_t>(i % 5);
}

std::vector<std::int32_t> TouchBoardPeer::Thresholds() const {
  // Copies as many entries as there are channels, so options_.channels may not hold more than the
  // 24 entries of thresholds_.
  return {thresholds_.begin(), thresholds_.begin() + static_cast<std::ptrdiff_t>(options_.channels.size())};
}

bool TouchBoardPeer::HangsUpAt(TouchHangUpPoint::Step step, std::uint64_t poll) const {
  if (!options_.hangUp || options_.hangUp->step != step) return false;
  // The poll number matters for Step::Poll alone; the other steps match whenever they are reached.
  return step != TouchHangUpPoint::Step::Poll || options_.hangUp->poll == poll;
}

// Takes one byte off the line and hands a completed frame to OnFrame; until a frame is complete
// the result is empty.
PeerActions TouchBoardPeer::Receive(std::uint8_t byte, std::uint32_t lineBaud, SimMicros now) {
  if (hungUp_) return {};
  ++counters_.bytesIn;
  counters_.wireSeconds += WireSeconds(1, lineBaud);
  if (!RatesMatch(lineBaud, baud_)) {
    // A byte sent at the wrong rate is altered but still pushed, so the reader meets it as it
    // would meet noise on the line.
    byte = GarbledByte(byte, lineBaud, baud_);
    ++counters_.garbledIn;
  }
  const bool wasIdle = reader_.Idle();
  const std::optional<Frame> frame = reader_.Push(byte);
  counters_.badFrames = reader_.BadFrames();
  // The reader leaving its idle state marks the first byte of a message, and the wire time of the
  // whole frame is counted from there.
  if (wasIdle && !reader_.Idle()) {
    messageOpen_ = true;
    messageStart_ = now;
  }
  if (!frame) return {};
  if (!messageOpen_) messageStart_ = now;
  messageOpen_ = false;
  // The frame ends when its last byte could have crossed the wire, even if the pty delivered it
  // sooner. A connect command of 4 bytes at 1200 baud takes 40 bit times, so it ends about 33 ms
  // after its start.
  const SimMicros end =
      options_.emulateWireTime ? std::max(now, messageStart_ + WireMicros(frame->size(), lineBaud)) : now;
  ++counters_.framesReceived;
  lastFrameAt_ = now;
  if (options_.silent) return {};
  PeerActions out = OnFrame(*frame, end);
  // Hanging up is final for this object: from here on Receive, Tick and NextWakeUp return at once.
  hungUp_ = out.hangUp;
  return out;
}

// Connect and disconnect are obeyed in any phase, the other commands only once the target is
// connected. Unknown commands and wrong lengths fall through and yield an empty result.
PeerActions TouchBoardPeer::OnFrame(const Frame& frame, SimMicros end) {
  const std::uint8_t length = frame[1];
  const std::uint8_t command = frame[2];
  PeerActions out;
  if (length == 1 && command == kTouchCmdConnect) {
    if (HangsUpAt(TouchHangUpPoint::Step::Connect)) return PeerActions::HangUp();
    // Answer sends at the current baud_, so it is set first: a connect repeated during a session
    // at 115200 is acknowledged at 1200 too.
    baud_ = kBoardBaud;
    Answer(out, TouchReportFrame(kTouchLinkAnswer, Frame{0x00}), end);
    ++counters_.handshakesAnswered;
    // The acknowledgement leaves at 1200; everything after it runs at 115200.
    baud_ = kTargetBaud;
    phase_ = Phase::TargetPending;
    // Counted from the end of the acknowledgement, which Answer has just stored in
    // transmitterFreeAt_, so this must come after it.
    targetReportAt_ = transmitterFreeAt_ + static_cast<SimMicros>(options_.targetDelayMs) * 1000;
  } else if (length == 1 && command == kTouchCmdDisconnect) {
    // Answered before BackToWaiting changes baud_, so the acknowledgement still leaves at the
    // session's rate.
    Answer(out, TouchReportFrame(kTouchLinkAnswer, Frame{0x00}), end);
    BackToWaiting();
  } else if (phase_ != Phase::Connected) {
    // Nothing else means anything before the target is reached.
  } else if (length == 1 && command == kTouchCmdPoll) {
    // Never set back between sessions, so a hang-up at poll N counts the polls of all sessions
    // together.
    ++polls_;
    if (HangsUpAt(TouchHangUpPoint::Step::Poll, polls_)) return PeerActions::HangUp();
    // The values are those of the moment the poll ended; pollWorkUs only delays their sending.
    Answer(out, PollAnswer(end), end + options_.pollWorkUs);
    ++counters_.reportsSent;
  } else if (length == 1 && command == kTouchCmdStop) {
    if (running_) {
      frozenAt_ = end - connectedAt_ - scriptOffset_;
      running_ = false;
      stoppedAt_ = end;
    }
  } else if (length == 1 && command == kTouchCmdRun) {
    if (!running_) {
      // The pause is added to the offset, so the script goes on where it froze. Connected at 1 s,
      // stopped at 3 s and run again at 5 s, it froze at 2 s; at 6 s it stands at 6 - 1 - 2 = 3 s.
      scriptOffset_ += end - stoppedAt_;
      running_ = true;
    }
  } else if (length == 4 && command == kTouchCmdSetThreshold) {
    const std::uint8_t slot = frame[3];
    // Addressed by slot, not by TP number, high byte first: 01 2C sets 300.
    if (slot < options_.channels.size() && !options_.ignoreThresholdWrites) thresholds_[slot] = frame[4] << 8 | frame[5];
  }
  return out;
}

void TouchBoardPeer::Answer(PeerActions& out, Frame bytes, SimMicros earliest) {
  counters_.bytesOut += bytes.size();
  counters_.wireSeconds += WireSeconds(bytes.size(), baud_);
  // An answer waits until the one before it has left, so answers never overlap; `due` becomes the
  // moment its last byte is out.
  SimMicros due = std::max(earliest, transmitterFreeAt_);
  if (options_.emulateWireTime) due += WireMicros(bytes.size(), baud_);
  transmitterFreeAt_ = due;
  out.transmissions.push_back(Transmission{std::move(bytes), baud_, due, true});
}

// Ends a session but keeps thresholds_, so thresholds the tool wrote are still there after the
// next connect.
void TouchBoardPeer::BackToWaiting() {
  phase_ = Phase::WaitConnect;
  baud_ = kBoardBaud;
  targetReportAt_.reset();
  // Drops a half-read frame, which would otherwise swallow the first bytes of the next connect
  // command.
  reader_.Reset();
  messageOpen_ = false;
  running_ = true;
  ++counters_.sessionsEnded;
}

PeerActions TouchBoardPeer::Tick(SimMicros now) {
  PeerActions out;
  if (hungUp_) return out;
  if (targetReportAt_ && now >= *targetReportAt_ && listeningSince_ && now >= *listeningSince_ + kListenSettleUs) {
    const SimMicros at = now;
    targetReportAt_.reset();
    if (HangsUpAt(TouchHangUpPoint::Step::Target)) {
      hungUp_ = true;
      return PeerActions::HangUp();
    }
    if (options_.refuseTarget) {
      ++counters_.refusals;
      Answer(out, TouchReportFrame(kTouchLinkAnswer, Frame{0x01}), at);
      // Comes after Answer, so the refusal itself still goes out at 115200.
      BackToWaiting();
    } else {
      Answer(out, TouchReportFrame(kTouchLinkAnswer, Frame{0x00}), at);
      phase_ = Phase::Connected;
      connectedAt_ = at;
      scriptOffset_ = 0;
      running_ = true;
    }
    // The idle time starts afresh with the report. If the tool took 5 s to reopen its port, the
    // check below would otherwise end the new session at once with the default of 3 s.
    lastFrameAt_ = now;
  }
  // A target report still pending holds the idle reset off, however long the tool takes to listen.
  if (phase_ != Phase::WaitConnect && !targetReportAt_ && options_.idleResetMs != 0 &&
      now - lastFrameAt_ >= static_cast<SimMicros>(options_.idleResetMs) * 1000) {
    BackToWaiting();
  }
  return out;
}

void TouchBoardPeer::LineRate(std::uint32_t lineBaud, SimMicros now) {
  rateSeenAt_ = now;
  if (!RatesMatch(lineBaud, kTargetBaud)) {
    listeningSince_.reset();
  } else if (!listeningSince_) {
    // Set only on the first sight of the rate; renewing it on each call would keep the settling
    // time from ever running out.
    listeningSince_ = now;
  }
}

// Mirrors the conditions of Tick and must change with them, or Tick would be called too late or
// for nothing.
std::optional<SimMicros> TouchBoardPeer::NextWakeUp() const {
  if (hungUp_) return std::nullopt;
  if (targetReportAt_) {
    // Waiting for the tool to listen at 115200: look at the line now and then.
    if (!listeningSince_) return std::max(*targetReportAt_, rateSeenAt_ + kRateCheckUs);
    return std::max(*targetReportAt_, *listeningSince_ + kListenSettleUs);
  }
  if (phase_ == Phase::WaitConnect || options_.idleResetMs == 0) return std::nullopt;
  return lastFrameAt_ + static_cast<SimMicros>(options_.idleResetMs) * 1000;
}

TouchBoardPeer::Values TouchBoardPeer::ValuesAt(SimMicros now) const {
  const SimMicros t = running_ ? std::max<SimMicros>(0, now - connectedAt_ - scriptOffset_) : frozenAt_;
  const std::size_t n = options_.channels.size();
  Values v;
  std::optional<std::size_t> touchedSlot;
  // Slot 0 is touched from 0.5 to 0.95 s, slot 1 from 1.3 to 1.75 s, and after the last slot it
  // begins again with slot 0.
  if (n > 0 && t >= kFirstTouchUs && (t - kFirstTouchUs) % kTouchCycleUs < kTouchHoldUs)
    touchedSlot = static_cast<std::size_t>((t - kFirstTouchUs) / kTouchCycleUs) % n;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t tp = options_.channels[i];
    const std::int32_t base = Clamp16(1000 + 25.0 * tp + 12 * Wave(t, 17, static_cast<double>(i)));
    std::int32_t current = base + Noise(t, tp);
    // The drop clears the default threshold despite the noise: slot 0 falls by 116 to 124 against
    // 60. An untouched key differs by at most 4.
    if (touchedSlot == i) current -= 120 + 8 * static_cast<std::int32_t>(i);
    current = std::clamp(current, 0, 65535);
    v.base.push_back(base);
    v.current.push_back(current);
    // Slot 0 is the lowest bit. The limit of 32 keeps the shift within the width of keyBits.
    if (i < 32 && base - current > thresholds_[i]) v.keyBits |= 1u << i;
  }
  v.refBase = Clamp16(1500 + 6 * Wave(t, 23, 0));
  v.refCurrent = std::clamp(v.refBase + Noise(t, 99), 0, 65535);
  return v;
}

Frame TouchBoardPeer::PollAnswer(SimMicros now) const {
  const Values v = ValuesAt(now);
  const auto n = static_cast<std::uint8_t>(options_.channels.size());
  Frame out;
  auto add = [&out](std::uint8_t type, const Frame& payload) {
    const Frame f = TouchReportFrame(type, payload);
    out.insert(out.end(), f.begin(), f.end());
  };
  // (slot, hi, lo) for every slot `reported` lets through.
  auto triples = [](const std::vector<std::int32_t>& values, const std::function<bool(std::size_t)>& reported) {
    // The first byte counts the triples that follow and grows with each one, so slots left out are
    // missing from the count as well.
    Frame p{0};
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (!reported(i)) continue;
      ++p[0];
      p.push_back(static_cast<std::uint8_t>(i));
      p.push_back(Hi(values[i]));
      p.push_back(Lo(values[i]));
    }
    return p;
  };
  const auto every = [](std::size_t) { return true; };
  const auto thresholdReported = [this](std::size_t slot) {
    const auto& left = options_.unreportedThresholds;
    // The option names TP numbers, so the slot is translated through the channel list first.
    return std::find(left.begin(), left.end(), options_.channels[slot]) == left.end();
  };
  add(kTouchChannelCount, Frame{n});
  Frame list{n};
  list.insert(list.end(), options_.channels.begin(), options_.channels.end());
  add(kTouchChannelList, list);
  add(kTouchBaseValues, triples(v.base, every));
  add(kTouchCurrentValues, triples(v.current, every));
  add(kTouchThresholds, triples(Thresholds(), thresholdReported));
  add(kTouchRefBase, Frame{Hi(v.refBase), Lo(v.refBase)});
  add(kTouchRefCurrent, Frame{Hi(v.refCurrent), Lo(v.refCurrent)});
  add(kTouchKeyBitmap, Frame{static_cast<std::uint8_t>(v.keyBits >> 24), static_cast<std::uint8_t>(v.keyBits >> 16),
                             static_cast<std::uint8_t>(v.keyBits >> 8), static_cast<std::uint8_t>(v.keyBits)});
  return out;
}

}  // namespace nrflash::sim
