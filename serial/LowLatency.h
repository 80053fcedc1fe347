// SPDX-License-Identifier: MIT
// Low latency for USB-serial adapters on Linux.
//
// An adapter hands received bytes to the host in packets: an FTDI chip waits
// until 62 bytes are in or its latency timer (16 ms by default) runs out, so
// every short reply of a stop-and-wait protocol reaches us up to 16 ms late.
// On open we ask the driver for low latency (ASYNC_LOW_LATENCY through
// TIOCGSERIAL/TIOCSSERIAL; the FTDI driver turns that into a 1 ms timer) and,
// where the device has a latency_timer attribute in sysfs, set it to 1 ms.
// Ptys and many drivers refuse one or both; that is no error, only a note.
//
// The system calls go through TtySystem, so tests can record them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nrflash {

class TtySystem {
 public:
  virtual ~TtySystem() = default;
  // As ioctl(2): 0 on success, -1 and errno on failure.
  virtual int Ioctl(int fd, unsigned long request, void* argument) = 0;
  // A file's content; nullopt when it cannot be read.
  virtual std::optional<std::string> ReadFile(const std::string& path) = 0;
  virtual bool WriteFile(const std::string& path, std::string_view text) = 0;
  // The path with every symbolic link resolved; empty when it does not exist.
  virtual std::string RealPath(const std::string& path) = 0;
};

// The running system's calls.
TtySystem& SystemTty();

struct LowLatencyResult {
  bool driverLowLatency = false;  // ASYNC_LOW_LATENCY is set on the tty
  bool latencyTimer = false;      // the device's latency_timer is 1 ms
  std::string note;               // what could not be done, and why
};

// `fd` is the open tty, `portPath` the path it was opened by (a symbolic
// link such as /dev/serial/by-id/... is resolved to find its sysfs node).
LowLatencyResult RequestLowLatency(int fd, const std::string& portPath, TtySystem& system);

}  // namespace nrflash
