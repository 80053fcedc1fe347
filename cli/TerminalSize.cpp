// SPDX-License-Identifier: MIT
#include "cli/TerminalSize.h"

#include <csignal>

#include "cli/ConsoleOutput.h"
#include "cli/TerminalFit.h"

namespace nrflash::cli {

TerminalSize::TerminalSize(asio::io_context& io, std::FILE* out) : out_(out), signals_(io) {
  columns_ = TerminalColumns(out_);
#ifdef SIGWINCH
  if (!IsTerminal(out_)) return;
  asio::error_code ec;
  signals_.add(SIGWINCH, ec);
  if (ec) return;
  // No EINTR for system calls on other threads when the window is resized.
  struct sigaction sa {};
  // Reads back the handler that signals_.add() installed and changes only its flags, so this must
  // follow the add.
  if (::sigaction(SIGWINCH, nullptr, &sa) == 0) {
    sa.sa_flags |= SA_RESTART;
    ::sigaction(SIGWINCH, &sa, nullptr);
  }
  Wait();
#endif
}

TerminalSize::~TerminalSize() {
  asio::error_code ignored;
  signals_.cancel(ignored);
  signals_.clear(ignored);
}

void TerminalSize::Wait() {
  signals_.async_wait([this](const asio::error_code& ec, int) {
    // A cancelled wait can complete after this object is gone, so return before touching a member.
    if (ec) return;
    // Each async_wait delivers one signal; waiting again first keeps the early return below from
    // ending the watch.
    Wait();
    const int now = TerminalColumns(out_);
    if (now == columns_) return;
    columns_ = now;
    if (resized_) resized_(columns_);
  });
}

}  // namespace nrflash::cli
