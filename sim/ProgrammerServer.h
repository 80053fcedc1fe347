// SPDX-License-Identifier: MIT
// The simulated programmer served on Unix SOCK_SEQPACKET sockets, one
// datagram per HID report, by its own thread.
//
// Listening on a path, it is `nrflash-sim programmer --socket PATH` and what
// `--programmer-socket PATH` connects to; in process, the simulated
// programmer backend hands it one end of a socket pair per search. One tool
// is served at a time: a new connection replaces the old one, as a
// programmer plugged into another port would. Reports due while nobody is
// connected are lost, as on USB.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "sim/ProgrammerPeer.h"

namespace nrflash::sim {

class ProgrammerServer {
 public:
  // Listens at `path` (a stale socket there is replaced, any other file is
  // left alone and refused). nullptr with `error` set on failure.
  static std::unique_ptr<ProgrammerServer> Listen(ProgrammerSimOptions options, const std::string& path,
                                                  std::string* error = nullptr);
  // Serves only the connections handed to Attach.
  static std::unique_ptr<ProgrammerServer> Start(ProgrammerSimOptions options, std::string* error = nullptr);

  ~ProgrammerServer();
  ProgrammerServer(const ProgrammerServer&) = delete;
  ProgrammerServer& operator=(const ProgrammerServer&) = delete;

  // Ends the thread, closes the sockets and removes the listening path.
  void Stop();
  // Serves `fd` (a SOCK_SEQPACKET socket; taken over) from now on.
  void Attach(int fd);
  // Runs one burn cycle now, if the image and the limit allow it.
  void TriggerBurnCycle();
  // Closes the current connection, as pulling the cable would.
  void Unplug();

  ProgrammerPeerState State() const;
  bool Connected() const { return connected_; }
  const std::string& Path() const { return path_; }

 private:
  ProgrammerServer(ProgrammerSimOptions options, int listenFd, int wakeFd, std::string path);
  void Run();
  void Wake();

  mutable std::mutex mutex_;  // guards peer_ and the requests below
  ProgrammerPeer peer_;
  int pendingFd_ = -1;
  bool burnRequested_ = false;
  bool unplugRequested_ = false;

  int listenFd_;
  int wakeFd_;
  std::string path_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> connected_{false};
  std::thread thread_;
};

}  // namespace nrflash::sim
