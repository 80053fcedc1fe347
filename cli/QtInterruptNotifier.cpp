// SPDX-License-Identifier: MIT
#include "cli/QtInterruptNotifier.h"

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>


namespace nrflash::cli {
namespace {

// Carries stop signals from the handler into the Qt event loop over a process-wide socket pair:
// one byte holds the signal's number, and the slot reads it, notes it and emits interrupted().
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

int g_fds[2] = {-1, -1};

void OnSignal(int signal) {
  const char c = static_cast<char>(signal);
  [[maybe_unused]] ssize_t n = ::write(g_fds[0], &c, 1);
}

}  // namespace

QtInterruptNotifier::QtInterruptNotifier(QObject* parent) : QObject(parent) {
  // The pair is made once and reused by later notifiers. If that fails, no handler is installed.
  if (g_fds[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_fds) != 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(g_fds[1], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
    char c = 0;
    if (::read(g_fds[1], &c, 1) == 1) NoteStopSignal(static_cast<unsigned char>(c));
    emit interrupted();
  });
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int s : kStopSignals) sigaction(s, &sa, nullptr);
}

QtInterruptNotifier::~QtInterruptNotifier() {
  // Back to the default action, so a signal ends the process again.
  for (int s : kStopSignals) std::signal(s, SIG_DFL);
}

}  // namespace nrflash::cli
