// SPDX-License-Identifier: MIT
#pragma once

#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>
#include <cstdio>
#include <functional>

namespace nrflash::cli {

// The width of the terminal a view draws on, read again when the terminal
// is resized (SIGWINCH, through asio's signal_set, on the loop's thread;
// no such signal on Windows: the width read at the start stays). 0
// columns: not a terminal, or one that will not say.
class TerminalSize {
 public:
  TerminalSize(asio::io_context& io, std::FILE* out);
  ~TerminalSize();
  TerminalSize(const TerminalSize&) = delete;
  TerminalSize& operator=(const TerminalSize&) = delete;

  int columns() const { return columns_; }
  // Called with the new width when it changed.
  void OnResized(std::function<void(int columns)> resized) { resized_ = std::move(resized); }

 private:
  void Wait();

  std::FILE* out_;
  int columns_ = 0;
  asio::signal_set signals_;
  std::function<void(int)> resized_;
};

}  // namespace nrflash::cli
