// SPDX-License-Identifier: MIT
#include "serial/WindowsPorts.h"

#include <gtest/gtest.h>

namespace nrflash {
namespace {

// Reduces each entry to the name PortNameOf gives, in the order received and with repeats kept, so
// one comparison checks both order and duplicates.
std::vector<std::string> Names(const std::vector<SSerInfo>& ports) {
  std::vector<std::string> names;
  for (const SSerInfo& p : ports) names.push_back(PortNameOf(p));
  return names;
}

TEST(WindowsPorts, RegistryNamesInNaturalOrderOnceEach) {
  // Numbers are compared as numbers: a plain text sort would put COM10 and COM100 ahead of COM2.
  // The empty name is dropped, and "com2" counts as the COM2 already given, so seven names become
  // five ports.
  const auto ports = MergeWindowsPorts({"COM10", "COM2", "COM1", "com2", "", "COM100", "COM3"}, {});
  EXPECT_EQ(Names(ports), (std::vector<std::string>{"COM1", "COM2", "COM3", "COM10", "COM100"}));
  for (const SSerInfo& p : ports) {
    EXPECT_EQ(p.DevicePath, "\\\\.\\" + p.PortName);
    EXPECT_EQ(p.FriendlyName, p.PortName);
    EXPECT_EQ(p.PortDescription, p.PortName);
    EXPECT_FALSE(p.IsUsbDevice);
  }
}

TEST(WindowsPorts, DeviceManagerDescribesAndAddsPorts) {
  // The three devices cover a full description, a description without a friendly name, and neither
  // text. For COM12 the friendly name is built from the description plus the port in brackets;
  // COM4 falls back to its bare port name.
  const std::vector<PortDevice> devices{
      {"COM3", "USB-SERIAL CH340 (COM3)", "USB-SERIAL CH340", true},
      {"COM12", "", "Standard Serial over Bluetooth link", false},  // only the device manager knows it
      {"COM4", "", "", false},
  };
  const auto ports = MergeWindowsPorts({"COM4", "COM3"}, devices);
  // Fatal on a mismatch, because the lines below index ports[0] to ports[2].
  ASSERT_EQ(Names(ports), (std::vector<std::string>{"COM3", "COM4", "COM12"}));
  EXPECT_EQ(ports[0].FriendlyName, "USB-SERIAL CH340 (COM3)");
  EXPECT_EQ(ports[0].PortDescription, "USB-SERIAL CH340");
  EXPECT_TRUE(ports[0].IsUsbDevice);
  EXPECT_EQ(ports[1].FriendlyName, "COM4");
  EXPECT_EQ(ports[1].PortDescription, "COM4");
  EXPECT_FALSE(ports[1].IsUsbDevice);
  EXPECT_EQ(ports[2].FriendlyName, "Standard Serial over Bluetooth link (COM12)");
  EXPECT_EQ(ports[2].DevicePath, "\\\\.\\COM12");

  // As the port list takes them: the same order, the numbers from the names.
  PortList list([&] { return PortEnumeration{ports, {}}; });
  ASSERT_EQ(list.RefreshPortList(), 3);
  EXPECT_EQ(list.PortNames(), (std::vector<std::string>{"COM3", "COM4", "COM12"}));
  EXPECT_EQ(PortNumberOf(list.PortNames()[2]), 12);
}

}  // namespace
}  // namespace nrflash
