// SPDX-License-Identifier: MIT
#pragma once

#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>
#include <functional>

namespace nrflash::cli {

// Turns SIGINT, SIGTERM and SIGHUP (where there is one) into a call on the
// loop's thread, through asio's signal_set: each of them, every time it
// comes, stops the command the way Ctrl-C does: the operation is
// cancelled, the port restored and released. The signals' default action
// is back once the notifier is gone.
class InterruptNotifier {
 public:
  InterruptNotifier(asio::io_context& io, std::function<void()> interrupted);
  ~InterruptNotifier();
  InterruptNotifier(const InterruptNotifier&) = delete;
  InterruptNotifier& operator=(const InterruptNotifier&) = delete;

 private:
  void Wait();

  asio::signal_set signals_;
  std::function<void()> interrupted_;
};

// The exit code of a command stopped by a signal: 128 + the signal's number
// (130 for Ctrl-C, 143 for SIGTERM, 129 for SIGHUP); 130 before any arrived.
int CancelledExitCode();
// Keeps the last stop signal for CancelledExitCode (loop's thread only).
void NoteStopSignal(int signal);

}  // namespace nrflash::cli
