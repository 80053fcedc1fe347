// SPDX-License-Identifier: MIT
// Which of the tool's two devices a notification is about.
//
// The programmer is a HID device with vendor ffca and product 0123: under
// udev a hidraw node whose USB parent has those ids; as an interface path,
// exactly ProgrammerInterfacePath in any letter case. A USB-serial adapter
// is a tty node with a USB parent of any vendor; as an interface path, any
// other path that begins with "\\?\usb#vid_". Everything else (pseudo-
// terminals, built-in UARTs, keyboards, other HID devices) is Other.
#pragma once

#include <string>
#include <string_view>

#include "devices/DeviceIdentity.h"

namespace nrflash {

enum class DeviceKind { Programmer, SerialAdapter, Other };

// The interface path the programmer has on the machine it was first set up
// on; its device-instance part ("6&24f040ed&0&0000") depends on the machine
// and the USB socket, so a setting may name another one.
inline constexpr std::string_view kProgrammerInterfacePath =
    "\\\\?\\hid#vid_ffca&pid_0123#6&24f040ed&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
inline constexpr std::string_view kUsbDevicePathPrefix = "\\\\?\\usb#vid_";

// How the programmer is recognised; the defaults are the real programmer's.
struct ProgrammerId {
  UsbId usb{0xFFCA, 0x0123};
  std::string ProgrammerInterfacePath{kProgrammerInterfacePath};
};

DeviceKind ClassifyDevice(const DeviceIdentity& identity, const ProgrammerId& programmer = {});

// "ffca:0123" (hex, either case, optional 0x) to a UsbId; false when the
// text is not two 16-bit hex numbers joined by a colon.
bool ParseUsbId(std::string_view text, UsbId& out);

// ASCII letters compared without case; other bytes exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// Whether the device named by `identity` is the one behind one of
// `portPaths` (the port as opened and its resolved path). A udev identity
// matches by its node or one of its links; an interface path cannot be
// matched with a port and counts as in use when any port is.
bool IsPortInUse(const DeviceIdentity& identity, const std::vector<std::string>& portPaths);

}  // namespace nrflash
