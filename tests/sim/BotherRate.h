// SPDX-License-Identifier: MIT
// Sets a rate termios cannot name (BOTHER), as QSerialPort does for 256000.
#pragma once

#include <cstdint>

namespace nrflash::sim::test {

bool SetBotherRate(int fd, std::uint32_t baud);

}  // namespace nrflash::sim::test
