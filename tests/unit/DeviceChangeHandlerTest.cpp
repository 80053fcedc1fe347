// SPDX-License-Identifier: MIT
// The effects of device arrival and removal per work mode, through a
// recording host, with notifications as the udev monitor delivers them.
#include <gtest/gtest.h>

#include "devices/DeviceChangeHandler.h"

namespace nrflash {
namespace {

// Drives DeviceChangeHandler with arrivals and removals and compares the ordered list of what it
// asked its host to do. RecordingDeviceHost answers the handler's questions from plain fields that
// a test sets beforehand, and records actions and log lines as strings in effects. The stop and
// close actions also change those fields, so later questions see the new state. Fixture::Run
// delivers one notification and returns just its effects; in each expected list, marking the port
// list stale comes last.
struct RecordingDeviceHost : DeviceHost {
  WorkMode mode = WorkMode::Isp;
  bool ispRunning = false;
  bool linkOpen = false;
  std::vector<std::string> portPaths;
  std::vector<std::string> effects;  // log lines ("red: ..." / "...") and actions, in order
  int stale = 0;

  WorkMode CurrentWorkMode() const override { return mode; }
  void Log(LogColour colour, const Text& message) override {
    effects.push_back((colour == LogColour::Red ? "red: " : "") + message.str());
  }
  void MarkPortListStale() override {
    ++stale;
    effects.push_back("stale");
  }
  void ProgrammerArrived() override { effects.push_back("programmer arrived"); }
  void ProgrammerRemoved() override { effects.push_back("programmer removed"); }
  std::vector<std::string> PortPathsInUse() const override { return portPaths; }
  bool IspOperationRunning() const override { return ispRunning; }
  // Stopping takes the link down too, so a SerialLinkOpen question asked afterwards gets false.
  void StopIspOperation() override {
    effects.push_back("stop isp");
    ispRunning = false;
    linkOpen = false;
  }
  bool SerialLinkOpen() const override { return linkOpen; }
  void CloseSerialLink() override {
    effects.push_back("close link");
    linkOpen = false;
  }
  void ShowIdleControls() override { effects.push_back("idle"); }
  void StopTouchLink() override {
    effects.push_back("stop touch");
    linkOpen = false;
  }
};

using Lines = std::vector<std::string>;

UdevIdentity Adapter(std::string node) { return UdevIdentity{"tty", UsbId{0x1A86, 0x7523}, std::move(node), {}}; }
// A hidraw node with the programmer's USB id, unlike the pseudo-terminal below, which has no USB
// parent and so counts as neither programmer nor adapter.
const UdevIdentity kProgrammer{"hidraw", UsbId{0xFFCA, 0x0123}, "/dev/hidraw2", {}};
const UdevIdentity kPty{"tty", std::nullopt, "/dev/pts/7", {}};

struct Fixture {
  RecordingDeviceHost host;
  // Built on host, so host must be declared first: members are initialised in declaration order.
  DeviceChangeHandler handler{host};
  Lines Run(DeviceEvent event, const DeviceIdentity& id) {
    // Clears the record but not the host's state: a second Run starts from what the first one
    // left.
    host.effects.clear();
    handler.OnDeviceChange(event, id);
    return host.effects;
  }
};

TEST(DeviceChangeHandler, ArrivalsLogAndMarkTheListStale) {
  for (WorkMode mode : {WorkMode::Isp, WorkMode::Programmer, WorkMode::TouchDebug}) {
    Fixture f;
    f.host.mode = mode;
    EXPECT_EQ(f.Run(DeviceEvent::Arrival, Adapter("/dev/ttyUSB0")), (Lines{"--> usb转串口插上...", "stale"}));
    EXPECT_EQ(f.Run(DeviceEvent::Arrival, kProgrammer), (Lines{"programmer arrived", "stale"}));
    // A tty without a USB parent causes no log line, but the port list is still marked stale.
    EXPECT_EQ(f.Run(DeviceEvent::Arrival, kPty), (Lines{"stale"}));
    EXPECT_EQ(f.Run(DeviceEvent::Other, Adapter("/dev/ttyUSB0")), (Lines{"stale"}));
    EXPECT_EQ(f.Run(DeviceEvent::Other, kProgrammer), (Lines{"stale"}));
  }
}

TEST(DeviceChangeHandler, ProgrammerRemovalInEveryMode) {
  for (WorkMode mode : {WorkMode::Isp, WorkMode::Programmer, WorkMode::TouchDebug}) {
    Fixture f;
    f.host.mode = mode;
    f.host.ispRunning = true;
    f.host.linkOpen = true;
    f.host.portPaths = {"/dev/ttyUSB0"};
    // The programmer is not the serial port, so even a running operation and an open link on
    // ttyUSB0 stay untouched.
    EXPECT_EQ(f.Run(DeviceEvent::Removal, kProgrammer), (Lines{"programmer removed", "stale"}));
    EXPECT_TRUE(f.host.ispRunning);
    EXPECT_TRUE(f.host.linkOpen);
  }
}

TEST(DeviceChangeHandler, AdapterInUseRemovedDuringAnIspOperation) {
  Fixture f;
  f.host.ispRunning = true;
  f.host.linkOpen = true;
  f.host.portPaths = {"ttyUSB0", "/dev/ttyUSB0"};
  // Stopping the operation is enough: no separate close link follows, although the link was open
  // beforehand.
  EXPECT_EQ(f.Run(DeviceEvent::Removal, Adapter("/dev/ttyUSB0")), (Lines{"red: --> usb转串口拔出...", "stop isp", "stale"}));
  EXPECT_FALSE(f.host.ispRunning);
  EXPECT_FALSE(f.host.linkOpen);
}

TEST(DeviceChangeHandler, AdapterInUseRemovedWithTheLinkLeftOpen) {
  Fixture f;
  f.host.linkOpen = true;
  f.host.portPaths = {"/dev/ttyACM0"};
  // With no operation running, the handler has the link closed directly and the controls put back
  // to idle.
  EXPECT_EQ(f.Run(DeviceEvent::Removal, Adapter("/dev/ttyACM0")),
            (Lines{"red: --> usb转串口拔出...", "close link", "idle", "stale"}));
  EXPECT_FALSE(f.host.linkOpen);
}

TEST(DeviceChangeHandler, AdapterRemovedByItsLinkWhileOpenedThroughASymlink) {
  Fixture f;
  f.host.ispRunning = true;
  // The host reports the opened symlink and the node behind it; the event carries the same link in
  // devlinks.
  f.host.portPaths = {"/dev/serial/by-id/usb-FTDI-if00-port0", "/dev/ttyUSB3"};
  UdevIdentity ftdi = Adapter("/dev/ttyUSB3");
  ftdi.devlinks = {"/dev/serial/by-id/usb-FTDI-if00-port0"};
  EXPECT_EQ(f.Run(DeviceEvent::Removal, ftdi), (Lines{"red: --> usb转串口拔出...", "stop isp", "stale"}));
}

// A second adapter pulled out must not end a download on the first.
TEST(DeviceChangeHandler, RemovalOfAnAdapterNotInUseOnlyLogs) {
  for (WorkMode mode : {WorkMode::Isp, WorkMode::TouchDebug}) {
    Fixture f;
    f.host.mode = mode;
    f.host.ispRunning = mode == WorkMode::Isp;
    f.host.linkOpen = true;
    f.host.portPaths = {"/dev/ttyUSB0"};
    EXPECT_EQ(f.Run(DeviceEvent::Removal, Adapter("/dev/ttyUSB1")), (Lines{"red: --> usb转串口拔出...", "stale"}));
    EXPECT_TRUE(f.host.linkOpen);
    EXPECT_EQ(f.host.ispRunning, mode == WorkMode::Isp);
  }
}

TEST(DeviceChangeHandler, AdapterRemovedInProgrammerModeOnlyLogs) {
  Fixture f;
  f.host.mode = WorkMode::Programmer;
  f.host.linkOpen = true;
  f.host.portPaths = {"/dev/ttyUSB0"};
  // The removed port is listed as in use and a link is open, yet in programmer mode the removal of
  // a serial adapter stops nothing.
  EXPECT_EQ(f.Run(DeviceEvent::Removal, Adapter("/dev/ttyUSB0")), (Lines{"red: --> usb转串口拔出...", "stale"}));
  EXPECT_TRUE(f.host.linkOpen);
}

TEST(DeviceChangeHandler, AdapterInUseRemovedInTouchMode) {
  Fixture f;
  f.host.mode = WorkMode::TouchDebug;
  f.host.linkOpen = true;
  f.host.portPaths = {"/dev/ttyUSB0"};
  // Touch mode ends its link through StopTouchLink, with neither close link nor idle recorded.
  EXPECT_EQ(f.Run(DeviceEvent::Removal, Adapter("/dev/ttyUSB0")), (Lines{"red: --> usb转串口拔出...", "stop touch", "stale"}));
  EXPECT_FALSE(f.host.linkOpen);
}

TEST(DeviceChangeHandler, NothingInUseNothingStops) {
  Fixture f;
  EXPECT_EQ(f.Run(DeviceEvent::Removal, Adapter("/dev/ttyUSB0")), (Lines{"red: --> usb转串口拔出...", "stale"}));
  EXPECT_EQ(f.Run(DeviceEvent::Removal, kPty), (Lines{"stale"}));
}

// The interface-path form names no port, so an adapter removal stops what
// runs on a serial port, as any removal of a USB device would.
TEST(DeviceChangeHandler, InterfacePathRemovalStopsTheOperation) {
  Fixture f;
  f.host.ispRunning = true;
  f.host.portPaths = {"COM3"};
  const InterfacePath usb{"\\\\?\\USB#VID_1A86&PID_7523#5&2f1a&0&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}"};
  // The path has the USB device prefix in upper case and still counts as an adapter. With COM3
  // listed, it also counts as in use.
  EXPECT_EQ(f.Run(DeviceEvent::Removal, usb), (Lines{"red: --> usb转串口拔出...", "stop isp", "stale"}));
  EXPECT_EQ(f.Run(DeviceEvent::Removal, InterfacePath{std::string(kProgrammerInterfacePath)}),
            (Lines{"programmer removed", "stale"}));
}

}  // namespace
}  // namespace nrflash
