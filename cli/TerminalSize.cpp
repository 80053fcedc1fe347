// SPDX-License-Identifier: MIT
#include "cli/TerminalSize.h"

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include "cli/ConsoleOutput.h"
#include "cli/TerminalFit.h"

namespace nrflash::cli {
namespace {

int g_fds[2] = {-1, -1};

void OnResize(int) {
  const char c = 1;
  [[maybe_unused]] ssize_t n = ::write(g_fds[0], &c, 1);
}

}  // namespace

TerminalSize::TerminalSize(std::FILE* out, QObject* parent) : QObject(parent), out_(out) {
  columns_ = TerminalColumns(out_);
  if (!IsTerminal(out_)) return;
  if (g_fds[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_fds) != 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(g_fds[1], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
    char buf[64];
    while (::read(g_fds[1], buf, sizeof buf) > 0) {
    }
    const int now = TerminalColumns(out_);
    if (now == columns_) return;
    columns_ = now;
    emit resized(columns_);
  });
  struct sigaction sa {};
  sa.sa_handler = OnResize;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &sa, nullptr);
}

TerminalSize::~TerminalSize() {
  if (notifier_) std::signal(SIGWINCH, SIG_DFL);
}

}  // namespace nrflash::cli
