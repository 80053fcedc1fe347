// SPDX-License-Identifier: MIT
// The touch debug board with its touch-key target, as a peer driven byte by
// byte and by its clock.
//
// The board listens at 1200 baud for the connect command (55 01 11 10),
// acknowledges it (AA 02 80 00 82) at 1200, switches its UART to 115200 and
// reports a while later whether it reached the target (AA 02 80 st k), once
// the tool listens at 115200 (it closes and reopens its port for that). From
// then on every poll (55 01 0A 0B) is answered with one burst: channel count
// (0x81), channel list (0x82), base, current and threshold triples (0x83,
// 0x84, 0x85), the reference channel's base and current (0x86, 0x87) and the
// touched-key bitmap (0x88). Values follow a script: bases drift slowly,
// currents carry a little noise, and one key after another is touched for a
// moment; a key counts as touched while base - current exceeds its
// threshold. Threshold writes (55 04 03 slot hi lo k) change the board's own
// thresholds, so the next poll shows them (unless the board is told to
// ignore them, or to leave some channels out of its threshold report). Stop freezes the values, run
// thaws them; disconnect is acknowledged and the board returns to 1200 baud.
#pragma once

#include <array>
#include <optional>

#include "sim/PeerActions.h"
#include "sim/PeerFraming.h"
#include "sim/SimPeer.h"
#include "sim/TouchSimOptions.h"

namespace nrflash::sim {

class TouchBoardPeer final : public SimPeer {
 public:
  explicit TouchBoardPeer(TouchSimOptions options);

  PeerActions Receive(std::uint8_t byte, std::uint32_t lineBaud, SimMicros now) override;
  PeerActions Tick(SimMicros now) override;
  std::optional<SimMicros> NextWakeUp() const override;
  void LineRate(std::uint32_t lineBaud, SimMicros now) override;
  std::vector<std::uint8_t> Flash() const override { return {}; }
  std::vector<std::uint8_t> StoredImage() const override { return {}; }
  SimCounters Counters() const override { return counters_; }

  std::uint32_t Baud() const { return baud_; }
  bool TargetConnected() const { return phase_ == Phase::Connected; }
  bool Running() const { return running_; }
  // Thresholds by slot.
  std::vector<std::int32_t> Thresholds() const;
  std::uint64_t PollsAnswered() const { return polls_; }

  // The values the board reports at `now` (frozen while stopped), by slot.
  struct Values {
    std::vector<std::int32_t> base, current;
    std::int32_t refBase = 0, refCurrent = 0;
    std::uint32_t keyBits = 0;
  };
  Values ValuesAt(SimMicros now) const;
  // The whole answer to one poll.
  Frame PollAnswer(SimMicros now) const;

 private:
  enum class Phase { WaitConnect, TargetPending, Connected };

  PeerActions OnFrame(const Frame& frame, SimMicros now);
  // Queues `bytes` at the UART's rate as the answer to the frame just read.
  void Answer(PeerActions& out, Frame bytes, SimMicros earliest);
  void BackToWaiting();
  bool HangsUpAt(TouchHangUpPoint::Step step, std::uint64_t poll = 0) const;

  const TouchSimOptions options_;
  std::uint32_t baud_ = 1200;
  Phase phase_ = Phase::WaitConnect;
  ShortFrameReader reader_;
  std::array<std::int32_t, 24> thresholds_{};
  bool running_ = true;
  SimMicros frozenAt_ = 0;       // the script's time while stopped
  SimMicros scriptOffset_ = 0;   // time spent stopped, taken out of the script
  SimMicros stoppedAt_ = 0;
  SimMicros connectedAt_ = 0;
  std::optional<SimMicros> targetReportAt_;
  std::optional<SimMicros> listeningSince_;  // the line has been at 115200 since
  SimMicros rateSeenAt_ = 0;
  bool messageOpen_ = false;
  SimMicros messageStart_ = 0;
  SimMicros transmitterFreeAt_ = 0;
  SimMicros lastFrameAt_ = 0;
  std::uint64_t polls_ = 0;
  bool hungUp_ = false;
  SimCounters counters_;
};

}  // namespace nrflash::sim
