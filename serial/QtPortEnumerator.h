// SPDX-License-Identifier: MIT
#pragma once

#include "serial/PortList.h"

namespace nrflash {

// The serial ports present, from QSerialPortInfo: names as the platform
// gives them (ttyUSB0, COM3), the device path to open, and a friendly name
// "description (name)" for the lists.
PortEnumeration EnumerateSerialPorts();

}  // namespace nrflash
