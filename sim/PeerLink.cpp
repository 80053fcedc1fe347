// SPDX-License-Identifier: MIT
#include "sim/PeerLink.h"

#include <algorithm>

#include "sim/LineRate.h"

namespace nrflash::sim {

PeerLink::PeerLink(const PeerLinkOptions& options) : options_(options) {}

std::uint32_t PeerLink::Baud() const { return BaudRateTable[static_cast<std::size_t>(baudIndex_)]; }

bool PeerLink::GrantableIndex(int index) { return index >= 1 && index < static_cast<int>(BaudRateTable.size()); }

void PeerLink::SetBaudIndex(int index) {
  // An invalid index is ignored and the present rate stays.
  if (GrantableIndex(index)) baudIndex_ = index;
}

PeerLink::Received PeerLink::Take(std::uint8_t byte, std::uint32_t lineBaud, SimMicros now) {
  ++counters_.bytesIn;
  // Counted before the power check, as the byte occupies the line whether or not the peer hears
  // it.
  counters_.wireSeconds += WireSeconds(1, lineBaud);
  if (!Powered(now)) {
    ++counters_.bytesUnpowered;
    return {};
  }
  if (inSession_ && !sessionHadFrame_) ++counters_.bytesBeforeFirstFrame;
  if (!RatesMatch(lineBaud, Baud())) {
    // The garbled byte still goes to the readers below, where it can spoil a frame in progress.
    byte = GarbledByte(byte, lineBaud, Baud());
    ++counters_.garbledIn;
  }

  Received got;
  std::size_t messageLength = 0;
  if (inSession_) {
    const bool wasIdle = reader_.Idle();
    got.frame = reader_.Push(byte);
    counters_.badFrames = reader_.BadFrames();
    // The reader leaving its idle state marks the first byte of a frame, from which the wire time
    // is counted.
    if (wasIdle && !reader_.Idle()) {
      messageOpen_ = true;
      messageStart_ = now;
    }
    if (got.frame) messageLength = got.frame->size();
  } else {
    // Each possible first byte restarts the clock, so earlier garbage does not count towards the
    // request's wire time.
    if (byte == HandshakeRequest()[0]) {
      messageOpen_ = true;
      messageStart_ = now;
    }
    got.handshake = handshake_.Push(byte);
    if (got.handshake) messageLength = HandshakeRequest().size();
  }
  if (messageLength != 0) {
    if (!messageOpen_) messageStart_ = now;
    messageOpen_ = false;
    // Bytes may be handed over faster than the line carries them: a 3-byte request at 1200 baud
    // ends no earlier than 25000 us after its start.
    messageEnd_ = options_.emulateWireTime ? std::max(now, messageStart_ + WireMicros(messageLength, lineBaud)) : now;
  }
  if (got.frame) {
    ++counters_.framesReceived;
    // The frame's bytes were counted as they came in: 2 stray bytes and a 5-byte frame make 7, and
    // 2 remain.
    if (!sessionHadFrame_) counters_.bytesBeforeFirstFrame -= got.frame->size();  // not the frame's own
    sessionHadFrame_ = true;
  }
  if (got.frame || got.handshake) lastMessageAt_ = now;
  return got;
}

PeerActions PeerLink::AnswerHandshake(std::uint8_t mark) {
  if (HangsUpAt(HangUpPoint::Step::Handshake)) return PeerActions::HangUp();
  PeerActions out;
  Frame answer = NoiseBytes(options_.noiseBytes);
  const Frame ok = HandshakeAnswer(mark, options_.framedHandshake);
  answer.insert(answer.end(), ok.begin(), ok.end());
  // Noise and answer form one transmission, so nothing can come between them.
  Answer(out, std::move(answer));
  ++counters_.handshakesAnswered;
  inSession_ = true;
  sessionHadFrame_ = false;
  reader_.Reset();
  return out;
}

void PeerLink::EndSession() {
  // Drops half-read input and the granted rate, so the next session starts from a clean state.
  // Time already claimed by the transmitter stays, as its bytes may still be on the line.
  inSession_ = false;
  baudIndex_ = kHandshakeBaudIndex;
  handshake_.Reset();
  reader_.Reset();
  messageOpen_ = false;
  ++counters_.sessionsEnded;
}

PeerActions PeerLink::GrantBaud(std::uint8_t asked, int autoIndex) {
  if (HangsUpAt(HangUpPoint::Step::Grant)) return PeerActions::HangUp();
  const int granted = asked == 0 ? autoIndex : asked;
  PeerActions out;
  if (!GrantableIndex(granted)) {
    ++counters_.refusals;
    // A refusal names the index still in force.
    Answer(out, BaudGrantFrame(kStatusFailed, static_cast<std::uint8_t>(baudIndex_)));
    return out;
  }
  // Must come before the index changes, because Answer sends at the current rate.
  Answer(out, BaudGrantFrame(kStatusOk, static_cast<std::uint8_t>(granted)));
  baudIndex_ = granted;
  return out;
}

PeerActions PeerLink::AnswerBaudTest() {
  if (HangsUpAt(HangUpPoint::Step::BaudTest)) return PeerActions::HangUp();
  PeerActions out;
  Answer(out, BaudTestPattern());
  return out;
}

PeerActions PeerLink::Ack(std::uint8_t command, bool ok, SimMicros workUs) {
  PeerActions out;
  if (!ok) ++counters_.refusals;
  Answer(out, AckFrame(ok ? kStatusOk : kStatusFailed, command), workUs);
  return out;
}

void PeerLink::Answer(PeerActions& out, Frame bytes, SimMicros workUs) {
  counters_.flashSeconds += static_cast<double>(workUs) / 1e6;
  // Measured from the end of the request, so work starts only after the whole message has crossed.
  Send(out, std::move(bytes), messageEnd_ + workUs);
  out.transmissions.back().awaited = true;
}

void PeerLink::Send(PeerActions& out, Frame bytes, SimMicros earliest) {
  counters_.bytesOut += bytes.size();
  counters_.wireSeconds += WireSeconds(bytes.size(), Baud());
  // Waits for earlier bytes to finish, which keeps transmissions in order. With wire time, the due
  // time is when the last byte has arrived, not when the first leaves.
  SimMicros due = std::max(earliest, transmitterFreeAt_);
  if (options_.emulateWireTime) due += WireMicros(bytes.size(), Baud());
  transmitterFreeAt_ = due;
  out.transmissions.push_back(Transmission{std::move(bytes), Baud(), due});
}

std::optional<SimMicros> PeerLink::IdleDeadline() const {
  if (!inSession_ || options_.idleResetMs == 0) return std::nullopt;
  // The line is not idle while the peer itself still sends (a baud-test
  // answer takes 2 s at 1200 baud).
  return std::max(lastMessageAt_, transmitterFreeAt_) + static_cast<SimMicros>(options_.idleResetMs) * 1000;
}

bool PeerLink::Powered(SimMicros now) {
  if (options_.powerLateMs == 0) return true;
  // The delay runs from the first byte ever seen and is never restarted, not even by a new
  // session.
  if (!firstByteAt_) firstByteAt_ = now;
  return now >= *firstByteAt_ + static_cast<SimMicros>(options_.powerLateMs) * 1000;
}

bool PeerLink::HangsUpAt(HangUpPoint::Step step, std::uint32_t block) const {
  if (!options_.hangUp || options_.hangUp->step != step) return false;
  // The block number matters only for the Block step; the other steps ignore it.
  return step != HangUpPoint::Step::Block || options_.hangUp->block == block;
}

}  // namespace nrflash::sim
