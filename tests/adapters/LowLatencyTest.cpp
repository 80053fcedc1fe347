// SPDX-License-Identifier: MIT
// The low-latency request on open, through a recording system-call seam.
#include "serial/LowLatency.h"

#include <gtest/gtest.h>
#include <linux/serial.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <map>

namespace nrflash {
namespace {

// A tty and its sysfs node as the fake system holds them.
struct FakeTty : TtySystem {
  bool getWorks = true;
  bool setWorks = true;
  int flags = 0;
  std::vector<int> flagsSet;  // every TIOCSSERIAL's flags
  std::map<std::string, std::string> links;   // symbolic link -> target
  std::map<std::string, std::string> files;   // existing files and their content
  bool writesWork = true;
  std::vector<std::pair<std::string, std::string>> written;
  std::vector<int> fds;

  int Ioctl(int fd, unsigned long request, void* argument) override {
    fds.push_back(fd);
    auto* serial = static_cast<serial_struct*>(argument);
    if (request == TIOCGSERIAL && getWorks) {
      *serial = serial_struct{};
      serial->flags = flags;
      serial->type = 4;
      return 0;
    }
    if (request == TIOCSSERIAL && setWorks) {
      EXPECT_EQ(serial->type, 4) << "the rest of the settings is written back as read";
      flagsSet.push_back(serial->flags);
      flags = serial->flags;
      return 0;
    }
    errno = request == TIOCSSERIAL ? EPERM : ENOTTY;
    return -1;
  }
  std::optional<std::string> ReadFile(const std::string& path) override {
    const auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second;
  }
  bool WriteFile(const std::string& path, std::string_view text) override {
    if (!writesWork || !files.contains(path)) {
      errno = EACCES;
      return false;
    }
    written.emplace_back(path, std::string(text));
    files[path] = std::string(text);
    return true;
  }
  std::string RealPath(const std::string& path) override {
    const auto it = links.find(path);
    return it != links.end() ? it->second : path;
  }
};

const std::string kByIdPath = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
const std::string kTimer = "/sys/class/tty/ttyUSB3/device/latency_timer";

// An FTDI adapter named by its by-id link: the driver gets the low-latency
// flag (its other flags kept), and the sysfs timer of the resolved tty 1 ms.
TEST(LowLatency, AnFtdiAdapterGetsTheFlagAndA1MsTimer) {
  FakeTty tty;
  tty.flags = ASYNC_SKIP_TEST;
  tty.links[kByIdPath] = "/dev/ttyUSB3";
  tty.files[kTimer] = "16\n";
  const LowLatencyResult r = RequestLowLatency(7, kByIdPath, tty);
  EXPECT_TRUE(r.driverLowLatency);
  EXPECT_TRUE(r.latencyTimer);
  EXPECT_EQ(r.note, "");
  EXPECT_EQ(tty.flagsSet, std::vector<int>{ASYNC_SKIP_TEST | ASYNC_LOW_LATENCY});
  EXPECT_EQ(tty.written, (std::vector<std::pair<std::string, std::string>>{{kTimer, "1"}}));
  EXPECT_EQ(tty.fds, (std::vector<int>{7, 7}));
}

// Set already (by a udev rule, or by the last open): nothing is written,
// so no permission is needed.
TEST(LowLatency, WhatIsSetAlreadyIsLeftAlone) {
  FakeTty tty;
  tty.flags = ASYNC_LOW_LATENCY;
  tty.files[kTimer] = "1\n";
  tty.writesWork = false;
  const LowLatencyResult r = RequestLowLatency(3, "/dev/ttyUSB3", tty);
  EXPECT_TRUE(r.driverLowLatency);
  EXPECT_TRUE(r.latencyTimer);
  EXPECT_TRUE(tty.flagsSet.empty());
  EXPECT_TRUE(tty.written.empty());
}

// A pty (no serial ioctls, no sysfs device) or a driver that refuses:
// nothing is an error, the note says what failed.
TEST(LowLatency, RefusalsAreNotedNotFailed) {
  struct Row {
    const char* what;
    std::string path;
    bool getWorks, setWorks, hasTimer, writesWork;
    bool driver, timer;
    std::vector<std::string> noted;
  };
  const Row rows[] = {
      {"pty", "/dev/pts/4", false, false, false, false, false, false, {"TIOCGSERIAL", "no sysfs device for /dev/pts/4"}},
      {"no serial ioctls, no sysfs node", "/dev/ttyUSB3", false, false, false, false, false, false, {"TIOCGSERIAL", "no " + kTimer}},
      {"driver refuses the flag", "/dev/ttyUSB3", true, false, true, true, false, true, {"TIOCSSERIAL"}},
      {"timer not writable", "/dev/ttyUSB3", true, true, true, false, true, false, {"cannot write " + kTimer}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FakeTty tty;
    tty.getWorks = row.getWorks;
    tty.setWorks = row.setWorks;
    tty.writesWork = row.writesWork;
    if (row.hasTimer) tty.files[kTimer] = "16\n";
    const LowLatencyResult r = RequestLowLatency(3, row.path, tty);
    EXPECT_EQ(r.driverLowLatency, row.driver);
    EXPECT_EQ(r.latencyTimer, row.timer);
    for (const std::string& part : row.noted) {
      EXPECT_NE(r.note.find(part), std::string::npos) << r.note;
    }
    if (row.hasTimer && !row.writesWork) {
      EXPECT_EQ(tty.files[kTimer], "16\n");
    }
  }
}

}  // namespace
}  // namespace nrflash
