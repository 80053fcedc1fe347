// SPDX-License-Identifier: MIT
#include "serial/LowLatency.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#ifdef __linux__
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

namespace nrflash {
namespace {

// Asks for quick delivery of received bytes in two independent ways, first through the driver's
// flag, then through the sysfs timer. RequestLowLatency makes every system call through the
// TtySystem it is given, so a refusal of the first way still leaves the second to be tried.
// Failures are gathered in one note and the result tells which way worked. PosixTtySystem carries
// the calls out on the running system, and SystemTty hands out one shared instance of it.
class PosixTtySystem final : public TtySystem {
 public:
  int Ioctl(int fd, unsigned long request, void* argument) override {
#ifdef __linux__
    return ::ioctl(fd, request, argument);
#else
    (void)fd, (void)request, (void)argument;
    // Fails as a descriptor that is no terminal would, so a caller needs no separate case for
    // other systems.
    errno = ENOTTY;
    return -1;
#endif
  }
  std::optional<std::string> ReadFile(const std::string& path) override {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool WriteFile(const std::string& path, std::string_view text) override {
    // Only an existing attribute is written; never a file made here.
    std::ofstream out(path, std::ios::in | std::ios::out);
    if (!out) return false;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    return static_cast<bool>(out);
  }
  std::string RealPath(const std::string& path) override {
    // Given a null buffer, realpath allocates the result itself, so it is copied and then released
    // with free.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return {};
    std::string out(resolved);
    std::free(resolved);
    return out;
  }
};

std::string Why(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

void AddNote(std::string& note, const std::string& text) {
  if (!note.empty()) note += "; ";
  note += text;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

TtySystem& SystemTty() {
  static PosixTtySystem system;
  return system;
}

LowLatencyResult RequestLowLatency(int fd, const std::string& portPath, TtySystem& system) {
  LowLatencyResult result;
#ifdef __linux__
  serial_struct serial{};
  if (system.Ioctl(fd, TIOCGSERIAL, &serial) != 0) {
    AddNote(result.note, Why("TIOCGSERIAL"));
  } else if ((serial.flags & ASYNC_LOW_LATENCY) != 0) {
    result.driverLowLatency = true;
  } else {
    // TIOCSSERIAL takes the whole struct, so the change is made to the settings just read and the
    // others go back as they were.
    serial.flags |= ASYNC_LOW_LATENCY;
    if (system.Ioctl(fd, TIOCSSERIAL, &serial) != 0) {
      AddNote(result.note, Why("TIOCSSERIAL"));
    } else {
      result.driverLowLatency = true;
    }
  }

  // /dev/ttyUSB0 -> /sys/class/tty/ttyUSB0/device/latency_timer
  const std::string real = system.RealPath(portPath);
  const std::string device = real.empty() ? portPath : real;
  // Only a node right in /dev has a tty device in sysfs (not /dev/pts/N).
  constexpr std::string_view kDev = "/dev/";
  // "/dev/ttyUSB0" gives "ttyUSB0"; "/dev/pts/3" gives "pts/3", which the slash test turns away; a
  // path outside /dev gives an empty name.
  const std::string name = device.starts_with(kDev) ? device.substr(kDev.size()) : std::string();
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    AddNote(result.note, "no sysfs device for " + device);
    return result;
  }
  const std::string timer = "/sys/class/tty/" + name + "/device/latency_timer";
  // Read before writing, so a timer that already stands at 1 needs no write access. The text "1"
  // with a newline counts too, as Trimmed drops the line end.
  const std::optional<std::string> now = system.ReadFile(timer);
  if (!now) {
    AddNote(result.note, "no " + timer);
  } else if (Trimmed(*now) == "1") {
    result.latencyTimer = true;  // set already, by a udev rule or the driver
  } else if (system.WriteFile(timer, "1")) {
    result.latencyTimer = true;
  } else {
    AddNote(result.note, Why(("cannot write " + timer).c_str()));
  }
#else
  (void)fd, (void)portPath, (void)system;
  result.note = "not supported on this system";
#endif
  return result;
}

}  // namespace nrflash
