// SPDX-License-Identifier: MIT
// What a device notification says about the device it concerns, in one of
// two forms: what udev tells (Linux), or a device-interface path (Windows).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace nrflash {

enum class DeviceEvent { Arrival, Removal, Other };

// Vendor and product of a USB device.
struct UsbId {
  std::uint16_t vendor = 0;
  std::uint16_t product = 0;
  friend bool operator==(const UsbId&, const UsbId&) = default;
};

// A udev device: its subsystem ("tty", "hidraw"), the USB device it hangs
// off (none for a built-in UART or a pseudo-terminal), its node and the
// node's symbolic links (/dev/serial/by-id/...).
struct UdevIdentity {
  std::string subsystem;
  std::optional<UsbId> usbParent;
  std::string devnode;
  std::vector<std::string> devlinks;
};

// A device-interface path such as
// "\\?\hid#vid_ffca&pid_0123#6&24f040ed&0&0000#{4d1e55b2-...}".
struct InterfacePath {
  std::string path;
};

using DeviceIdentity = std::variant<UdevIdentity, InterfacePath>;

}  // namespace nrflash
