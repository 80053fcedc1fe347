// SPDX-License-Identifier: MIT
// The rate the tool set on a pseudo-terminal, read from the master side.
#pragma once

#include <cstdint>

namespace nrflash::sim {

// On Linux the master and slave of a pty share one termios, so the master
// sees the rate the tool gave its port, including rates set with BOTHER
// (256000, 460800, ...). 0 when it cannot be read.
std::uint32_t PtyLineBaud(int masterFd);

}  // namespace nrflash::sim
