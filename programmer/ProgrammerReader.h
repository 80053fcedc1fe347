// SPDX-License-Identifier: MIT
// ProgrammerReader: the programmer link's own thread. It reads the
// programmer's input reports and writes the output reports handed to Send,
// so that no wait on the device (a socket peer that takes nothing, a
// hidraw write the kernel holds for up to 5 s) ever falls on the UI thread.
//
// It only does I/O: each report read, a failed read (the programmer is
// gone) and a failed write are handed to the callbacks, which post them to
// the UI thread; it never touches the engine, the log or a widget. Reports
// to write go out in the order given, each before the next read; Send wakes
// a read that is waiting. It reads with a short timeout so that RequestStop
// (the programmer was unplugged, or the owner is done) ends it promptly. It
// ends after a failed read or write, or a stop; no callback runs after a
// stop was requested.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "programmer/HidLink.h"

namespace nrflash {

class ProgrammerReader {
 public:
  struct Callbacks {
    std::function<void(std::vector<std::uint8_t> report)> report;
    std::function<void()> failed;
    // A report handed to Send could not be written; the thread has ended.
    std::function<void()> writeFailed = [] {};
  };

  // Starts at once. The thread shares the link: it stays open until both
  // the owner and the thread are done with it.
  ProgrammerReader(std::shared_ptr<HidLink> link, Callbacks callbacks, int pollMs = 50);
  // Stops the thread and waits for it (at most one read timeout, or a write
  // the device is holding).
  ~ProgrammerReader();
  ProgrammerReader(const ProgrammerReader&) = delete;
  ProgrammerReader& operator=(const ProgrammerReader&) = delete;

  // Queues one output report for the thread to write; returns at once.
  void Send(std::span<const std::uint8_t> report);
  void RequestStop();
  // False once the thread has ended (read or write failure, or stop).
  bool Running() const { return running_; }
  // Reports handed to Send and not yet written.
  std::size_t Pending() const;

 private:
  void Run();
  bool TakeOutgoing(std::vector<std::uint8_t>& report);

  std::shared_ptr<HidLink> link_;
  Callbacks callbacks_;
  int pollMs_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> running_{true};
  mutable std::mutex mutex_;
  std::deque<std::vector<std::uint8_t>> outgoing_;  // under mutex_
  std::thread thread_;  // last: starts once everything above is in place
};

}  // namespace nrflash
