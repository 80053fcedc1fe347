// SPDX-License-Identifier: MIT
// Kept apart: <asm/termbits.h> (termios2, BOTHER) clashes with <termios.h>.
#include "sim/PtyLineRate.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace nrflash::sim {

std::uint32_t PtyLineBaud(int masterFd) {
  struct termios2 tio {};
  if (ioctl(masterFd, TCGETS2, &tio) != 0) return 0;
  return tio.c_ospeed;
}

}  // namespace nrflash::sim
