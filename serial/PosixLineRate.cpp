// SPDX-License-Identifier: MIT
// Kept apart: <asm/termbits.h> (termios2, BOTHER) clashes with <termios.h>.
#include "serial/PosixLineRate.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace nrflash {

bool SetAnyLineRate(int fd, std::uint32_t baud) {
  struct termios2 tio {};
  if (ioctl(fd, TCGETS2, &tio) != 0) return false;
  tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  tio.c_ispeed = baud;
  tio.c_ospeed = baud;
  return ioctl(fd, TCSETS2, &tio) == 0;
}

}  // namespace nrflash
