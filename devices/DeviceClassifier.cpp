// SPDX-License-Identifier: MIT
#include "devices/DeviceClassifier.h"

#include <algorithm>
#include <charconv>

namespace nrflash {
namespace {

// Sorts device notifications into the programmer, a serial adapter or neither, and tells whether a
// device is behind an open port. ClassifyDevice picks the rule set by which form the identity
// variant holds. ParseUsbId turns text into the ids that the udev rules compare. No state is kept
// between calls.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool ParseHex16(std::string_view text, std::uint16_t& out) {
  // A bare "0x" keeps its prefix: from_chars then stops at the x, and the end check refuses it.
  if (text.size() > 2 && text[0] == '0' && Lower(text[1]) == 'x') text.remove_prefix(2);
  // Four hex digits at most, so the value fits 16 bits; "12345" is refused here.
  if (text.empty() || text.size() > 4) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, 16);
  return ec == std::errc() && end == text.data() + text.size();
}

DeviceKind ClassifyUdev(const UdevIdentity& d, const ProgrammerId& programmer) {
  if (!d.usbParent) return DeviceKind::Other;
  if (d.subsystem == "hidraw" && *d.usbParent == programmer.usb) return DeviceKind::Programmer;
  if (d.subsystem == "tty") return DeviceKind::SerialAdapter;
  return DeviceKind::Other;
}

DeviceKind ClassifyPath(const InterfacePath& p, const ProgrammerId& programmer) {
  // Compared before the prefix, so a configured path that itself begins with the USB prefix still
  // counts as the programmer.
  if (EqualsIgnoringCase(p.path, programmer.ProgrammerInterfacePath)) return DeviceKind::Programmer;
  const std::string_view head = std::string_view(p.path).substr(0, kUsbDevicePathPrefix.size());
  if (EqualsIgnoringCase(head, kUsbDevicePathPrefix)) return DeviceKind::SerialAdapter;
  return DeviceKind::Other;
}

}  // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

DeviceKind ClassifyDevice(const DeviceIdentity& identity, const ProgrammerId& programmer) {
  if (const auto* d = std::get_if<UdevIdentity>(&identity)) return ClassifyUdev(*d, programmer);
  return ClassifyPath(std::get<InterfacePath>(identity), programmer);
}

bool ParseUsbId(std::string_view text, UsbId& out) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  // Filled aside so that `out` stays untouched when either half is bad.
  UsbId id;
  if (!ParseHex16(text.substr(0, colon), id.vendor) || !ParseHex16(text.substr(colon + 1), id.product)) return false;
  out = id;
  return true;
}

bool IsPortInUse(const DeviceIdentity& identity, const std::vector<std::string>& portPaths) {
  const auto* d = std::get_if<UdevIdentity>(&identity);
  if (!d) return !portPaths.empty();
  auto inUse = [&](const std::string& node) {
    return !node.empty() && std::find(portPaths.begin(), portPaths.end(), node) != portPaths.end();
  };
  return inUse(d->devnode) || std::any_of(d->devlinks.begin(), d->devlinks.end(), inUse);
}

}  // namespace nrflash
