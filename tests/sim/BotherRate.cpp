// SPDX-License-Identifier: MIT
// Kept apart: <asm/termbits.h> (termios2) clashes with <termios.h>.
#include "tests/sim/BotherRate.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace nrflash::sim::test {

bool SetBotherRate(int fd, std::uint32_t baud) {
  struct termios2 tio {};
  if (ioctl(fd, TCGETS2, &tio) != 0) return false;
  tio.c_cflag &= ~CBAUD;
  tio.c_cflag |= BOTHER;
  tio.c_ispeed = baud;
  tio.c_ospeed = baud;
  return ioctl(fd, TCSETS2, &tio) == 0;
}

}  // namespace nrflash::sim::test
