// SPDX-License-Identifier: MIT
// Chips put into the socket of a production station one after another.
//
// A ChipPool holds the chips still to come (or makes them without end) and
// what became of those taken out. A ChipFeeder is one socket, a peer on one
// line: it takes the next chip from the pool, powers it after that chip's
// power-up pause, and from then on the chip's ISP boot loader (ChipPeer)
// answers the line. When the chip's session ends (the tool's end command,
// or an idle line after a failed operation) the chip is taken out, its fate
// goes to the pool and the next chip is taken. An unpowered or empty socket
// hears nothing. A chip told to hang up closes the line; its socket ends
// with it (SimSockets plugs a new one in).
//
// A chip answers the handshake only once, after its power-up, as a real
// chip's boot loader runs only after a reset: a chip that was written is
// never written again by the station's next handshake.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "sim/ChipPeer.h"
#include "sim/SimPeer.h"

namespace nrflash::sim {

// How one chip differs from the pool's base chip.
struct ChipProfile {
  std::uint32_t powerUpMs = 0;              // from an empty socket to this chip's power
  std::optional<std::uint32_t> refuseBlock;  // refuses the first write of this image block
  bool refuseErase = false;                 // a bad chip: its flash cannot be erased
  std::optional<HangUpPoint> hangUp;        // the line hangs up at this step of this chip
};

// A random mix of chips for a demonstration or a benchmark.
struct ChipMix {
  double refuseShare = 0;  // share of chips that refuse one block (written again, they pass)
  double failShare = 0;    // share of bad chips (the erase is refused, they fail)
  std::uint32_t minPauseMs = 300;
  std::uint32_t maxPauseMs = 1500;
};

// `blockCount`: image blocks a refused block is chosen from.
std::vector<ChipProfile> RandomChips(std::size_t count, const ChipMix& mix, std::uint32_t blockCount,
                                  std::uint32_t seed);

struct ChipFate {
  int number = 0;  // order of arrival, from 1
  int socket = 0;
  ChipProfile profile;
  std::vector<std::uint8_t> flash;  // when it was taken out
  SimCounters counters;
  bool hungUp = false;
};

class ChipPool {
 public:
  // `chips` in order of arrival.
  ChipPool(ChipSimOptions base, std::vector<ChipProfile> chips);
  // Every socket gets a new chip like `each`, for ever.
  static std::shared_ptr<ChipPool> Endless(ChipSimOptions base, ChipProfile each);

  const ChipSimOptions& Base() const { return base_; }
  // The next chip and its number; nullopt when none is left.
  std::optional<std::pair<int, ChipProfile>> Take();
  bool HasMore() const;
  void Done(ChipFate fate);

  std::vector<ChipFate> Fates() const;
  // Chips still to come plus chips in sockets, 0 once every chip is out.
  std::size_t Outstanding() const;

 private:
  const ChipSimOptions base_;
  mutable std::mutex mutex_;
  std::vector<ChipProfile> chips_;
  bool endless_ = false;
  ChipProfile each_;
  int taken_ = 0;
  std::vector<ChipFate> fates_;
};

class ChipFeeder final : public SimPeer {
 public:
  ChipFeeder(std::shared_ptr<ChipPool> pool, int socket);
  // A chip still in the socket that answered a handshake goes to the pool's
  // fates as it is.
  ~ChipFeeder() override;

  PeerActions Receive(std::uint8_t byte, std::uint32_t lineBaud, SimMicros now) override;
  PeerActions Tick(SimMicros now) override;
  std::optional<SimMicros> NextWakeUp() const override;
  // The flash of the chip that answered the last handshake.
  std::vector<std::uint8_t> Flash() const override;
  std::vector<std::uint8_t> StoredImage() const override { return {}; }
  // Summed over every chip this socket held.
  SimCounters Counters() const override;

  bool Powered(SimMicros now) const { return chip_ && now >= poweredAt_; }

 private:
  void TakeNext(SimMicros now);
  void TakeOut(bool hungUp);

  std::shared_ptr<ChipPool> pool_;
  const int socket_;
  std::unique_ptr<ChipPeer> chip_;
  int number_ = 0;
  ChipProfile profile_;
  SimMicros poweredAt_ = 0;
  bool poweredUp_ = false;  // a tick has seen the power come
  bool hungUp_ = false;     // the line is closed: the socket takes no more chips
  bool answered_ = false;  // the chip in the socket has answered a handshake
  std::vector<std::uint8_t> lastFlash_;
  SimCounters earlier_;    // of the chips already taken out
};

}  // namespace nrflash::sim
