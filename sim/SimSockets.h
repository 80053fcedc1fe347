// SPDX-License-Identifier: MIT
// The sockets of a simulated production station: one ChipFeeder per socket,
// each on its own pseudo-terminal, all fed from one ChipPool.
//
// Each socket is reached through a fixed path, DIR/sim-1 .. DIR/sim-K (a
// symlink to its pty), as a USB serial adapter keeps its name. A socket
// whose line was hung up is plugged in again `replugMs` later on a fresh pty
// behind the same path, as an adapter pulled out and put back; until then
// the path leads nowhere. A supervising thread does the replugging.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/ChipFeeder.h"
#include "sim/PtyPeer.h"

namespace nrflash::sim {

class SimSockets {
 public:
  // nullptr when a pty or the folder of links could not be made.
  static std::unique_ptr<SimSockets> Start(std::shared_ptr<ChipPool> pool, int sockets, int replugMs,
                                           std::string* error = nullptr);
  ~SimSockets();
  SimSockets(const SimSockets&) = delete;
  SimSockets& operator=(const SimSockets&) = delete;

  // The paths the tool opens, one per socket.
  const std::vector<std::string>& Ports() const { return links_; }
  // "sim-1" .. "sim-K".
  static std::string SocketName(int socket);
  const std::shared_ptr<ChipPool>& Pool() const { return pool_; }
  // Times a hung-up socket was plugged in again.
  int Replugs() const { return replugs_; }
  // Summed over the sockets' peers now running.
  SimCounters Counters() const;

  // Stops the peers and removes the links and their folder.
  void Stop();

 private:
  SimSockets(std::shared_ptr<ChipPool> pool, std::string dir, int replugMs);
  bool Plug(std::size_t socket, std::string* error);
  void Supervise();

  std::shared_ptr<ChipPool> pool_;
  const std::string dir_;
  const int replugMs_;
  std::vector<std::string> links_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::unique_ptr<PtyPeer>> peers_;
  bool stop_ = false;
  std::atomic<int> replugs_{0};
  std::thread supervisor_;
};

}  // namespace nrflash::sim
