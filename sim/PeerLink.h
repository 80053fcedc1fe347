// SPDX-License-Identifier: MIT
// The peer's end of the ISP serial line, shared by the chip and the box.
//
// It holds the peer's UART rate (1200 until a baud grant), makes bytes sent
// at another rate into garbage (LineRate.h), recognises the handshake
// request while waiting for one and short frames during a session, and
// decides when an answer may go out: with wire time emulated, not before the
// request has crossed the line (from its first byte) plus the peer's own work,
// and arriving only after its own bytes have crossed; answers never overtake
// each other. Wire and work time are accounted either way. A peer powered
// late hears nothing until its power comes.
#pragma once

#include <cstdint>
#include <optional>

#include "sim/PeerActions.h"
#include "sim/PeerFraming.h"
#include "sim/SimCounters.h"
#include "sim/SimOptions.h"

namespace nrflash::sim {

class PeerLink {
 public:
  explicit PeerLink(const PeerLinkOptions& options);

  struct Received {
    bool handshake = false;      // the handshake request just completed
    std::optional<Frame> frame;  // a short frame just completed
  };
  // One byte as the line delivers it; `lineBaud` is the rate the tool set.
  Received Take(std::uint8_t byte, std::uint32_t lineBaud, SimMicros now);

  int BaudIndex() const { return baudIndex_; }
  std::uint32_t Baud() const;
  // A valid table index: 1 .. size-1 (0 means "AUTO" on the wire).
  static bool GrantableIndex(int index);
  void SetBaudIndex(int index);

  bool InSession() const { return inSession_; }
  // Answers the handshake request with "OK" + mark (after any noise) and
  // reads short frames from now on; or hangs up when told to at this step.
  PeerActions AnswerHandshake(std::uint8_t mark);
  // Back to waiting for a handshake at 1200.
  void EndSession();

  // The answers both peers give alike. A grant goes out at the old rate, and
  // the new one holds from the next byte; `autoIndex` is granted for 0.
  PeerActions GrantBaud(std::uint8_t asked, int autoIndex);
  PeerActions AnswerBaudTest();
  // AA 03 80 st x k with x = the command, after `workUs` of flash work.
  PeerActions Ack(std::uint8_t command, bool ok, SimMicros workUs = 0);

  // Queues `bytes` as the answer to the message just completed, after
  // `workUs` of the peer's own work (accounted as flash time).
  void Answer(PeerActions& out, Frame bytes, SimMicros workUs = 0);
  // Queues bytes the peer sends on its own, no earlier than `earliest`.
  void Send(PeerActions& out, Frame bytes, SimMicros earliest);
  void AccountWork(double seconds) { counters_.flashSeconds += seconds; }

  // When the message just completed finished crossing the line (the time it
  // was taken when wire time is not emulated).
  SimMicros MessageEnd() const { return messageEnd_; }
  // The session is over once this time passes without a frame it understood
  // and without an answer of its own on the line (garbage, such as
  // handshakes at the old rate, does not keep it alive).
  std::optional<SimMicros> IdleDeadline() const;

  bool HangsUpAt(HangUpPoint::Step step, std::uint32_t block = 0) const;
  // False until the late power came (counted from the first byte on the line).
  bool Powered(SimMicros now);

  SimCounters& Counters() { return counters_; }
  const SimCounters& Counters() const { return counters_; }

 private:
  const PeerLinkOptions options_;
  int baudIndex_ = kHandshakeBaudIndex;
  bool inSession_ = false;
  bool sessionHadFrame_ = false;
  std::optional<SimMicros> firstByteAt_;
  HandshakeDetector handshake_;
  ShortFrameReader reader_;
  bool messageOpen_ = false;
  SimMicros messageStart_ = 0;
  SimMicros messageEnd_ = 0;
  SimMicros lastMessageAt_ = 0;
  SimMicros transmitterFreeAt_ = 0;
  SimCounters counters_;
};

}  // namespace nrflash::sim
