// SPDX-License-Identifier: MIT
// The system's part of the serial link: one open port on an asio
// io_context. SerialLinkPosix.cpp holds the Linux tty (termios, the lock
// file, TIOCEXCL, TIOCOUTQ), SerialLinkWin32.cpp the Windows COM port (DCB,
// comm timeouts, PurgeComm, ClearCommError). Used by SerialLink only; like
// it, every call is made on the thread running the io_context.
#pragma once

#include <asio.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "serial/LowLatency.h"
#include "serial/PortOpenFailure.h"

namespace nrflash {

// How an open port failed.
enum class LinkFault {
  Driver,  // reading failed or the line hung up (an adapter pulled, a pty's far end gone)
  Write,   // the driver refused the bytes
};

class SerialLinkDevice {
 public:
  struct Handlers {
    std::function<void(std::span<const std::uint8_t> bytes)> bytes;
    std::function<void(LinkFault fault)> failed;  // once; the port reads and writes nothing more
  };

  virtual ~SerialLinkDevice() = default;

  // Starts reading. The handlers are called from the io_context, never from
  // inside a call below, and never after Close().
  virtual void Start(Handlers handlers) = 0;
  // Discards unread input and output that has not left: ours and the driver's.
  virtual void Purge() = 0;
  // Queues `bytes` and writes them as the driver takes them.
  virtual void Write(std::span<const std::uint8_t> bytes) = 0;
  // Bytes not yet handed to the driver.
  virtual std::size_t Unwritten() const = 0;
  // Bytes the driver still holds for the wire, as far as it tells.
  virtual std::size_t DriverQueued() const = 0;
  // Closes now: what is still queued is discarded (closing a tty with output
  // pending would wait in the kernel), the line's old settings go back, the
  // lock is released. Nothing is reported afterwards.
  virtual void Close() = 0;
};

struct SerialLinkDeviceOpen {
  std::shared_ptr<SerialLinkDevice> device;  // null when it could not be opened
  PortOpenFailure failure;                   // then: why
  LowLatencyResult lowLatency;               // what the low-latency request achieved
};

// Opens `portName` (a bare name is /dev/<name> on Linux; COM3 on Windows) at
// `baud`, 8N1, no flow control, RTS on where the line has it, both
// directions purged.
SerialLinkDeviceOpen OpenSerialLinkDevice(asio::io_context& io, const std::string& portName, std::uint32_t baud,
                                          TtySystem& tty);

}  // namespace nrflash
