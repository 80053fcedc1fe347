// SPDX-License-Identifier: MIT
#include "sim/SimSockets.h"

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <system_error>

namespace nrflash::sim {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Points `link` at `target` in one step: a new link under a temporary name,
// renamed over the old one, so the path never goes missing in between.
bool Relink(const std::string& link, const std::string& target, std::string* error) {
  const std::string temp = link + ".new";
  std::error_code ec;
  // A leftover temporary link would make create_symlink fail. The outcome of this removal does not
  // matter, as create_symlink sets `ec` afresh.
  fs::remove(temp, ec);
  fs::create_symlink(target, temp, ec);
  if (!ec) fs::rename(temp, link, ec);
  if (ec && error != nullptr) *error = link + ": " + ec.message();
  return !ec;
}

}  // namespace

std::string SimSockets::SocketName(int socket) { return "sim-" + std::to_string(socket + 1); }

// All sockets are plugged before the supervisor thread starts. When one fails, the return destroys
// `s`, and its destructor clears away the peers, links and folder made so far.
std::unique_ptr<SimSockets> SimSockets::Start(std::shared_ptr<ChipPool> pool, int sockets, int replugMs,
                                              std::string* error) {
  std::string dir = (fs::temp_directory_path() / "nrflash-station-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) {
    if (error != nullptr) *error = "cannot make a folder for the socket links";
    return nullptr;
  }
  std::unique_ptr<SimSockets> s(new SimSockets(std::move(pool), dir, replugMs));
  for (int i = 0; i < sockets; ++i) {
    s->links_.push_back((fs::path(dir) / SocketName(i)).string());
    s->peers_.emplace_back();
    if (!s->Plug(static_cast<std::size_t>(i), error)) return nullptr;
  }
  s->supervisor_ = std::thread([raw = s.get()] { raw->Supervise(); });
  return s;
}

SimSockets::SimSockets(std::shared_ptr<ChipPool> pool, std::string dir, int replugMs)
    : pool_(std::move(pool)), dir_(std::move(dir)), replugMs_(replugMs) {}

SimSockets::~SimSockets() { Stop(); }

// Takes mutex_ itself, so the caller must not hold it. The old peer lives until the return, after
// the link has moved to the new pty, and is destroyed outside the lock, so Counters need not wait
// while its thread is joined.
bool SimSockets::Plug(std::size_t socket, std::string* error) {
  const ChipSimOptions& base = pool_->Base();
  const bool paced = base.emulateWireTime && base.linePace;
  auto peer = PtyPeer::Start(std::make_unique<ChipFeeder>(pool_, static_cast<int>(socket)), PtyLine{paced, paced, 0}, error);
  if (!peer) return false;
  const std::string target = peer->SlavePath();
  std::unique_ptr<PtyPeer> old;
  {
    std::lock_guard lock(mutex_);
    old = std::exchange(peers_[socket], std::move(peer));
  }
  return Relink(links_[socket], target, error);
}

void SimSockets::Supervise() {
  std::vector<std::optional<Clock::time_point>> hungUpSince(links_.size());
  std::unique_lock lock(mutex_);
  while (!stop_) {
    wake_.wait_for(lock, std::chrono::milliseconds(20));
    for (std::size_t i = 0; i < peers_.size() && !stop_; ++i) {
      if (!peers_[i] || !peers_[i]->HungUp()) continue;
      const Clock::time_point now = Clock::now();
      // The delay counts from the pass that first sees the hang-up: with replugMs 500, one seen at
      // 1000 ms is replugged by the first pass at or after 1500 ms.
      if (!hungUpSince[i]) hungUpSince[i] = now;
      if (now - *hungUpSince[i] < std::chrono::milliseconds(replugMs_)) continue;
      hungUpSince[i].reset();
      // Plug locks mutex_ and would deadlock otherwise. If it gets no new pty, the old peer stays
      // and the delay starts anew.
      lock.unlock();
      std::string error;
      if (Plug(i, &error)) ++replugs_;
      lock.lock();
    }
  }
}

SimCounters SimSockets::Counters() const {
  std::lock_guard lock(mutex_);
  SimCounters sum;
  for (const auto& p : peers_) {
    if (!p) continue;
    const SimCounters c = p->Counters();
    sum.handshakesAnswered += c.handshakesAnswered;
    sum.blocksWritten += c.blocksWritten;
    sum.bytesIn += c.bytesIn;
    sum.bytesOut += c.bytesOut;
    sum.wireSeconds += c.wireSeconds;
    sum.flashSeconds += c.flashSeconds;
  }
  return sum;
}

// The supervisor is joined first and without the lock, which it needs to leave its wait; after
// that nothing plugs new peers. The links go before the folder, because fs::remove deletes a
// folder only when it is empty.
void SimSockets::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (stop_) return;
    stop_ = true;
  }
  wake_.notify_all();
  if (supervisor_.joinable()) supervisor_.join();
  std::vector<std::unique_ptr<PtyPeer>> peers;
  {
    std::lock_guard lock(mutex_);
    peers = std::move(peers_);
    peers_.clear();
  }
  peers.clear();  // each joins its thread
  std::error_code ec;
  for (const std::string& link : links_) fs::remove(link, ec);
  fs::remove(dir_, ec);
}

}  // namespace nrflash::sim
