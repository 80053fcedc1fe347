// SPDX-License-Identifier: MIT
// The serial ports of a Windows machine, without Qt: the COM names the
// system maps (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, which serial drivers
// fill; Wine fills it with the ports it maps at start, from
// HKLM\Software\Wine\Ports and the host's serial devices, though not with a
// dosdevices link made by hand), and what the device manager knows of them
// (SetupAPI's ports class: the friendly name, whether the port sits on USB).
// A port only the device manager knows is listed too. No port is opened to
// find out (opening one can reset the chip on its DTR line).
#pragma once

#include <string>
#include <vector>

#include "serial/PortList.h"

namespace nrflash {

// One device of the ports class that has a COM name.
struct PortDevice {
  std::string portName;
  std::string friendlyName;  // "USB-SERIAL CH340 (COM3)"; may be empty
  std::string description;   // "USB-SERIAL CH340"; may be empty
  bool usb = false;
};

// The ports named in SERIALCOMM's data and the devices, once each (names
// compared without regard to case), in natural order (COM2 before COM10),
// opened through \\.\COMn. Whether a port is on USB only the device
// manager tells.
std::vector<SSerInfo> MergeWindowsPorts(const std::vector<std::string>& serialComm,
                                        const std::vector<PortDevice>& devices);

#ifdef _WIN32
// The ports present now; an error when the registry cannot be read.
PortEnumeration EnumerateWindowsPorts();
#endif

}  // namespace nrflash
