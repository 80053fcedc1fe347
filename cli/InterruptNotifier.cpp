// SPDX-License-Identifier: MIT
#include "cli/InterruptNotifier.h"

#include <csignal>

#include "cli/ExitCodes.h"

namespace nrflash::cli {
namespace {

int g_lastSignal = 0;  // the loop's thread only

// Asio installs its handler without SA_RESTART; a system call on another
// thread (the programmer's reader) is not to fail with EINTR for a Ctrl-C.
void RestartSystemCalls(int signal) {
#ifdef SA_RESTART
  struct sigaction sa {};
  if (::sigaction(signal, nullptr, &sa) != 0) return;
  sa.sa_flags |= SA_RESTART;
  ::sigaction(signal, &sa, nullptr);
#else
  (void)signal;
#endif
}

}  // namespace

InterruptNotifier::InterruptNotifier(asio::io_context& io, std::function<void()> interrupted)
    : signals_(io), interrupted_(std::move(interrupted)) {
  const int stopSignals[] = {
    SIGINT, SIGTERM,
#ifdef SIGHUP
    SIGHUP,
#endif
  };
  for (int signal : stopSignals) {
    signals_.add(signal);
    RestartSystemCalls(signal);
  }
  Wait();
}

InterruptNotifier::~InterruptNotifier() {
  asio::error_code ignored;
  signals_.cancel(ignored);
  signals_.clear(ignored);  // the default actions again
}

void InterruptNotifier::Wait() {
  signals_.async_wait([this](const asio::error_code& ec, int signal) {
    if (ec) return;  // cancelled: the notifier is going
    NoteStopSignal(signal);
    Wait();  // a second Ctrl-C is heard as well
    if (interrupted_) interrupted_();
  });
}

void NoteStopSignal(int signal) { g_lastSignal = signal; }

int CancelledExitCode() { return g_lastSignal > 0 ? 128 + g_lastSignal : kExitCancelled; }

}  // namespace nrflash::cli
