// SPDX-License-Identifier: MIT
#include "sim/ChipFeeder.h"

#include <algorithm>

namespace nrflash::sim {
namespace {

// Feeds chips from a shared pool through sockets and keeps what became of them. TakeNext draws a
// chip and builds its ChipPeer, Receive and Tick pass bytes and time to it once it has power, and
// TakeOut hands its fate to the pool when its session ends or the line hangs up. The pool guards
// its changing state with a mutex, so several sockets can draw from it. A feeder has no lock of
// its own. Add carries the counters of chips taken out into the socket's running sum.
void Add(SimCounters& sum, const SimCounters& c) {
  sum.handshakesAnswered += c.handshakesAnswered;
  sum.framesReceived += c.framesReceived;
  sum.badFrames += c.badFrames;
  sum.blocksWritten += c.blocksWritten;
  sum.loaderBlocksWritten += c.loaderBlocksWritten;
  sum.erases += c.erases;
  sum.pageErases += c.pageErases;
  sum.refusals += c.refusals;
  sum.reportsSent += c.reportsSent;
  sum.sessionsEnded += c.sessionsEnded;
  sum.bytesIn += c.bytesIn;
  sum.bytesOut += c.bytesOut;
  sum.garbledIn += c.garbledIn;
  sum.garbledOut += c.garbledOut;
  sum.bytesUnpowered += c.bytesUnpowered;
  sum.bytesBeforeFirstFrame += c.bytesBeforeFirstFrame;
  sum.wireSeconds += c.wireSeconds;
  sum.flashSeconds += c.flashSeconds;
}

}  // namespace

std::vector<ChipProfile> RandomChips(std::size_t count, const ChipMix& mix, std::uint32_t blockCount,
                                  std::uint32_t seed) {
  // One generator serves every draw in a fixed order, so the same arguments give the same chips
  // again. Adding or moving a draw changes the mix for every seed.
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> share(0.0, 1.0);
  // Swapped limits are put in order, since the distribution requires its lower bound not to exceed
  // the upper.
  const std::uint32_t lo = std::min(mix.minPauseMs, mix.maxPauseMs);
  const std::uint32_t hi = std::max(mix.minPauseMs, mix.maxPauseMs);
  std::uniform_int_distribution<std::uint32_t> pause(lo, hi);
  std::vector<ChipProfile> chips(count);
  for (ChipProfile& c : chips) {
    c.powerUpMs = pause(random);
    // With a share of 0.1 a draw of 0.05 picks the chip and 0.1 does not; a share of 0 picks none.
    // Without blocks there is none to refuse, and 0 - 1 would wrap around.
    if (blockCount > 0 && share(random) < mix.refuseShare) {
      c.refuseBlock = std::uniform_int_distribution<std::uint32_t>(0, blockCount - 1)(random);
    }
    c.refuseErase = share(random) < mix.failShare;
  }
  return chips;
}

// ------------------------------------------------------------------ pool

ChipPool::ChipPool(ChipSimOptions base, std::vector<ChipProfile> chips) : base_(std::move(base)), chips_(std::move(chips)) {}

std::shared_ptr<ChipPool> ChipPool::Endless(ChipSimOptions base, ChipProfile each) {
  auto pool = std::make_shared<ChipPool>(std::move(base), std::vector<ChipProfile>{});
  pool->endless_ = true;
  pool->each_ = each;
  return pool;
}

// Checks and counts under one lock, so two sockets cannot get the same chip. The profile is read
// before the count rises: the first chip has index 0 and number 1.
std::optional<std::pair<int, ChipProfile>> ChipPool::Take() {
  std::lock_guard lock(mutex_);
  if (endless_) return std::pair{++taken_, each_};
  if (static_cast<std::size_t>(taken_) >= chips_.size()) return std::nullopt;
  const ChipProfile profile = chips_[static_cast<std::size_t>(taken_)];
  return std::pair{++taken_, profile};
}

bool ChipPool::HasMore() const {
  std::lock_guard lock(mutex_);
  return endless_ || static_cast<std::size_t>(taken_) < chips_.size();
}

void ChipPool::Done(ChipFate fate) {
  std::lock_guard lock(mutex_);
  fates_.push_back(std::move(fate));
}

std::vector<ChipFate> ChipPool::Fates() const {
  std::lock_guard lock(mutex_);
  return fates_;
}

std::size_t ChipPool::Outstanding() const {
  std::lock_guard lock(mutex_);
  // An endless pool is never used up, so it reports a constant 1.
  if (endless_) return 1;
  return chips_.size() - fates_.size();
}

// ---------------------------------------------------------------- socket

ChipFeeder::ChipFeeder(std::shared_ptr<ChipPool> pool, int socket) : pool_(std::move(pool)), socket_(socket) {}

ChipFeeder::~ChipFeeder() {
  if (chip_ && answered_) TakeOut(false);
}

void ChipFeeder::TakeNext(SimMicros now) {
  // Does nothing while a chip is in the socket, so Receive and Tick can call it freely.
  if (chip_ || hungUp_) return;
  auto next = pool_->Take();
  // The pool's answer decides here, not HasMore, as another socket may take the last chip between
  // the two calls.
  if (!next) return;
  number_ = next->first;
  profile_ = next->second;
  ChipSimOptions o = pool_->Base();
  // The profile's block replaces the base's even when empty, while the base's refuseErase and
  // hangUp hold unless the profile adds its own.
  o.refuseBlock = profile_.refuseBlock;
  o.refuseErase = o.refuseErase || profile_.refuseErase;
  if (profile_.hangUp) o.hangUp = profile_.hangUp;
  chip_ = std::make_unique<ChipPeer>(std::move(o));
  // Milliseconds to microseconds: a pause of 300 puts power 300000 after now.
  poweredAt_ = now + static_cast<SimMicros>(profile_.powerUpMs) * 1000;
  poweredUp_ = false;
  answered_ = false;
}

// Needs a chip in the socket. Flash and counters are copied before the chip is destroyed, and the
// fate is moved into the pool last, after its other uses.
void ChipFeeder::TakeOut(bool hungUp) {
  ChipFate fate;
  fate.number = number_;
  fate.socket = socket_;
  fate.profile = profile_;
  fate.flash = chip_->Flash();
  fate.counters = chip_->Counters();
  fate.hungUp = hungUp;
  hungUp_ = hungUp_ || hungUp;
  if (answered_) lastFlash_ = fate.flash;
  Add(earlier_, fate.counters);
  chip_.reset();
  pool_->Done(std::move(fate));
}

PeerActions ChipFeeder::Receive(std::uint8_t byte, std::uint32_t lineBaud, SimMicros now) {
  TakeNext(now);
  if (!Powered(now)) return {};
  // A rise in this count shows that this very byte completed a handshake.
  const std::uint64_t answeredBefore = chip_->Counters().handshakesAnswered;
  PeerActions out = chip_->Receive(byte, lineBaud, now);
  if (chip_->Counters().handshakesAnswered != answeredBefore) answered_ = true;
  if (out.hangUp) {
    TakeOut(true);
  } else if (chip_->Counters().sessionsEnded > 0) {
    // The count starts at 0 with each new ChipPeer, so the first session end takes the chip out.
    // The else matters: after a hang-up the chip is already gone.
    TakeOut(false);
  }
  return out;
}

PeerActions ChipFeeder::Tick(SimMicros now) {
  TakeNext(now);
  if (!Powered(now)) return {};
  poweredUp_ = true;
  PeerActions out = chip_->Tick(now);
  if (chip_->Counters().sessionsEnded > 0) TakeOut(false);
  // Refills the socket at once, so the next chip's power-up pause runs from this tick.
  TakeNext(now);
  return out;
}

std::optional<SimMicros> ChipFeeder::NextWakeUp() const {
  // Time 0 asks for a tick at once, which takes the next chip.
  if (!chip_) return pool_->HasMore() && !hungUp_ ? std::optional<SimMicros>(0) : std::nullopt;
  // Before power, the power-up is the next thing to happen.
  if (!poweredUp_) return poweredAt_;
  return chip_->NextWakeUp();
}

std::vector<std::uint8_t> ChipFeeder::Flash() const {
  // The next chip may already be in the socket, so until it answers a handshake the flash of the
  // last one that did is returned.
  if (chip_ && answered_) return chip_->Flash();
  if (!lastFlash_.empty()) return lastFlash_;
  return chip_ ? chip_->Flash() : std::vector<std::uint8_t>{};
}

SimCounters ChipFeeder::Counters() const {
  SimCounters sum = earlier_;
  if (chip_) Add(sum, chip_->Counters());
  return sum;
}

}  // namespace nrflash::sim
