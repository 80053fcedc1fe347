// SPDX-License-Identifier: MIT
// Which device a notification is about, in both identity forms, and
// whether a removed adapter is the port in use.
#include <gtest/gtest.h>

#include "devices/DeviceClassifier.h"

namespace nrflash {
namespace {

// Pins down how a device notification is sorted into programmer, serial adapter or other, and when
// a removed adapter counts as a port in use. Both identity forms go through ClassifyDevice: a udev
// identity is judged by subsystem and USB parent, an interface path by its text. Further tests
// cover a configured programmer id replacing the built-in one, the text form of USB ids, and
// matching a removed adapter against the open ports.
const std::string kPath{kProgrammerInterfacePath};

UdevIdentity Udev(std::string subsystem, std::optional<UsbId> parent, std::string node = "/dev/x") {
  return UdevIdentity{std::move(subsystem), parent, std::move(node), {}};
}

std::string Upper(std::string s) {
  // Changes ASCII letters and nothing else, whatever the locale; digits and the punctuation of a
  // path stay as they are.
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

struct Case {
  const char* what;
  DeviceIdentity identity;
  DeviceKind kind;
};

TEST(DeviceClassifier, Table) {
  std::string oneOff = kPath;
  // Turns the leading 2 into 3, so the path keeps its length and differs in one character. The
  // text has to occur in kPath, or find returns npos and the index is out of range.
  oneOff[oneOff.find("24f040ed")] = '3';  // another device instance
  std::string mixed = kPath;
  // Upper-cases letters at even positions and leaves the others as they are.
  for (std::size_t i = 0; i < mixed.size(); i += 2)
    if (mixed[i] >= 'a' && mixed[i] <= 'z') mixed[i] = static_cast<char>(mixed[i] - 'a' + 'A');
  const Case cases[] = {
      {"programmer hidraw", Udev("hidraw", UsbId{0xFFCA, 0x0123}, "/dev/hidraw3"), DeviceKind::Programmer},
      {"other hid device", Udev("hidraw", UsbId{0x046D, 0xC52B}), DeviceKind::Other},
      {"programmer product, other vendor", Udev("hidraw", UsbId{0xFFCB, 0x0123}), DeviceKind::Other},
      {"hidraw without usb parent", Udev("hidraw", std::nullopt), DeviceKind::Other},
      {"CH340", Udev("tty", UsbId{0x1A86, 0x7523}, "/dev/ttyUSB0"), DeviceKind::SerialAdapter},
      {"FTDI", Udev("tty", UsbId{0x0403, 0x6001}, "/dev/ttyUSB1"), DeviceKind::SerialAdapter},
      {"CP2102", Udev("tty", UsbId{0x10C4, 0xEA60}, "/dev/ttyUSB2"), DeviceKind::SerialAdapter},
      {"CDC ACM", Udev("tty", UsbId{0x2341, 0x0043}, "/dev/ttyACM0"), DeviceKind::SerialAdapter},
      {"tty of the programmer's ids", Udev("tty", UsbId{0xFFCA, 0x0123}), DeviceKind::SerialAdapter},
      {"built-in UART", Udev("tty", std::nullopt, "/dev/ttyS0"), DeviceKind::Other},
      {"pseudo-terminal", Udev("tty", std::nullopt, "/dev/pts/4"), DeviceKind::Other},
      {"usb disk", Udev("block", UsbId{0x0781, 0x5581}), DeviceKind::Other},
      {"programmer path", InterfacePath{kPath}, DeviceKind::Programmer},
      {"programmer path upper case", InterfacePath{Upper(kPath)}, DeviceKind::Programmer},
      {"programmer path mixed case", InterfacePath{mixed}, DeviceKind::Programmer},
      {"path differing in one character", InterfacePath{oneOff}, DeviceKind::Other},
      {"path one character short", InterfacePath{kPath.substr(0, kPath.size() - 1)}, DeviceKind::Other},
      {"usb device path", InterfacePath{"\\\\?\\usb#vid_1a86&pid_7523#5&1b2c3d&0&2#{a5dcbf10-6530-11d2-901f-00c04fb951ed}"},
       DeviceKind::SerialAdapter},
      {"usb device path upper case", InterfacePath{"\\\\?\\USB#VID_0403&PID_6001#A50285BI#{A5DCBF10-6530-11D2-901F-00C04FB951ED}"},
       DeviceKind::SerialAdapter},
      {"the prefix alone", InterfacePath{"\\\\?\\usb#vid_"}, DeviceKind::SerialAdapter},
      {"prefix less one", InterfacePath{"\\\\?\\usb#vid"}, DeviceKind::Other},
      {"usb hub path without vid", InterfacePath{"\\\\?\\usb#root_hub30#4&1"}, DeviceKind::Other},
      {"empty path", InterfacePath{""}, DeviceKind::Other},
  };
  // A hidraw node needs the programmer's vendor and product together. A tty needs just a USB
  // parent, so even the programmer's ids make it an adapter there. For paths, the prefix up to
  // vid_ is enough for an adapter, while the programmer's path must match in full apart from case.
  for (const Case& c : cases) EXPECT_EQ(ClassifyDevice(c.identity), c.kind) << c.what;
}

TEST(DeviceClassifier, SettingOverridesTheProgrammersId) {
  ProgrammerId other;
  other.usb = {0x1234, 0x5678};
  other.ProgrammerInterfacePath = "\\\\?\\hid#vid_ffca&pid_0123#7&11111111&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
  EXPECT_EQ(ClassifyDevice(Udev("hidraw", UsbId{0x1234, 0x5678}), other), DeviceKind::Programmer);
  // The setting replaces the built-in id; it does not add a second one.
  EXPECT_EQ(ClassifyDevice(Udev("hidraw", UsbId{0xFFCA, 0x0123}), other), DeviceKind::Other);
  EXPECT_EQ(ClassifyDevice(InterfacePath{Upper(other.ProgrammerInterfacePath)}, other), DeviceKind::Programmer);
  EXPECT_EQ(ClassifyDevice(InterfacePath{kPath}, other), DeviceKind::Other);
}

TEST(DeviceClassifier, ParseUsbId) {
  UsbId id;
  ASSERT_TRUE(ParseUsbId("ffca:0123", id));
  EXPECT_EQ(id, (UsbId{0xFFCA, 0x0123}));
  ASSERT_TRUE(ParseUsbId("0x1A86:0X7523", id));
  EXPECT_EQ(id, (UsbId{0x1A86, 0x7523}));
  // 10000 is one more than FFFF, the largest 16-bit value. The others lack a part or the colon,
  // have a part too many, or contain a character that is no hex digit.
  for (const char* bad : {"", "ffca", "ffca:", ":0123", "ffca0123", "10000:1", "ffca:01g3", "ffca:0123:1", " ffca:0123"}) {
    UsbId kept{1, 2};
    EXPECT_FALSE(ParseUsbId(bad, kept)) << bad;
    // A refused text must leave the caller's value untouched.
    EXPECT_EQ(kept, (UsbId{1, 2})) << bad;
  }
}

TEST(DeviceClassifier, PortInUseByNodeOrLink) {
  UdevIdentity adapter = Udev("tty", UsbId{0x1A86, 0x7523}, "/dev/ttyUSB0");
  adapter.devlinks = {"/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0", "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0"};
  EXPECT_TRUE(IsPortInUse(adapter, {"/dev/ttyUSB0"}));
  EXPECT_TRUE(IsPortInUse(adapter, {"/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0", "/dev/ttyUSB0"}));
  EXPECT_TRUE(IsPortInUse(adapter, {"/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0"}));
  EXPECT_FALSE(IsPortInUse(adapter, {"/dev/ttyUSB1"}));
  // Whole paths are compared: ttyUSB0 being a prefix of ttyUSB00 is no match.
  EXPECT_FALSE(IsPortInUse(adapter, {"/dev/ttyUSB00"}));
  EXPECT_FALSE(IsPortInUse(adapter, {}));
  // An empty node matches nothing, not even an empty port path.
  EXPECT_FALSE(IsPortInUse(Udev("tty", UsbId{1, 2}, ""), {""}));
  // A Windows path names no port: it counts when any port is in use.
  EXPECT_TRUE(IsPortInUse(InterfacePath{"\\\\?\\usb#vid_1a86"}, {"COM3"}));
  EXPECT_FALSE(IsPortInUse(InterfacePath{"\\\\?\\usb#vid_1a86"}, {}));
}

}  // namespace
}  // namespace nrflash
