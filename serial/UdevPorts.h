// SPDX-License-Identifier: MIT
// The serial ports of a Linux machine, without Qt: udev's tty devices that
// sit on a bus (USB adapters, on-board UARTs, ...) and the Bluetooth,
// gadget and null-modem ttys that do not; legacy 8250 slots with no UART
// behind them are left out (their sysfs "type" is 0). The description is
// udev's model name; whether a port is on USB, whether udev knows its
// vendor. No port is opened to find out.
#pragma once

#include "serial/PortList.h"

namespace nrflash {

PortEnumeration EnumerateUdevPorts();

}  // namespace nrflash
