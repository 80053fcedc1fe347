// SPDX-License-Identifier: MIT
// A programmer link on one open file descriptor: a hidraw node or a
// SOCK_SEQPACKET socket. Reads and writes are plain system calls on the
// descriptor; a pipe of its own lets Interrupt wake a waiting read.
#pragma once

#include "programmer/HidLink.h"

namespace nrflash {

class FdHidLink : public HidLink {
 public:
  enum class Framing {
    // hidraw: a write starts with the report id (0 for the programmer's
    // unnumbered reports); a read returns the report without it.
    Hidraw,
    // One datagram per report, report id first in both directions.
    Datagram,
  };

  // Takes ownership of `fd`.
  FdHidLink(int fd, Framing framing);
  ~FdHidLink() override;
  FdHidLink(const FdHidLink&) = delete;
  FdHidLink& operator=(const FdHidLink&) = delete;

  bool Write(std::span<const std::uint8_t> report) override;
  HidReadStatus Read(std::vector<std::uint8_t>& report, int timeoutMs) override;
  void Interrupt() override;

 private:
  void DrainWake();

  int fd_;
  int wake_[2] = {-1, -1};  // read end, write end
  Framing framing_;
};

}  // namespace nrflash
