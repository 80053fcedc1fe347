// SPDX-License-Identifier: MIT
// A line rate termios has no constant for (256000): Linux takes any rate
// through termios2 and BOTHER.
#pragma once

#include <cstdint>

namespace nrflash {

// Sets `baud` on the open tty `fd` in both directions; false when the
// driver refuses (errno tells why).
bool SetAnyLineRate(int fd, std::uint32_t baud);

}  // namespace nrflash
