// SPDX-License-Identifier: MIT
// The serial link, on an asio io_context: 8N1, no flow control, RTS on.
//
// Received bytes are handed on in order as they are read, to the link's one
// receiver (the procedure that owns the link at the time). Every
// transmission first purges both directions: unread input (replies to an
// earlier request must not be taken for the answer to this one) and output
// that has not left yet. OutputPending() says whether the last bytes are
// still leaving, from what is not written yet, the driver's queue and their
// wire time (a USB adapter or a pty does not show everything it holds), so
// a sender that repeats itself can wait for the line instead of piling
// bytes up on it.
//
// On Linux a port is a tty: bare names live in /dev, the port's lock file
// keeps other programs off it (PortLockFile.h) and so does TIOCEXCL, and on
// open a USB-serial adapter is asked for low latency (LowLatency.h). On
// Windows a port is a COM port (opened as \\.\COMn, so COM10 and up work),
// held by one program at a time by the system.
//
// A read error or a hang-up closes the port at once (a hung-up pty would
// otherwise keep signalling), sets the fault flag, tells the user (the
// driver message) and the receiver (LinkFailed). The receiver hears of it
// from the io_context, never from inside one of its own calls to the link.
//
// Nothing here blocks the thread. Closing ends the link at once for its
// users; the port itself closes once the last frame (usually an end or
// cancel command) has left, watched on a timer, and at the latest its wire
// time plus a margin later, discarding what is still queued then. Closing a
// tty with output pending would otherwise wait in the kernel until it
// drained.
//
// Threads: the link lives on the io_context it is given. Every call,
// construction and destruction included, is made on the thread running that
// context, and the receiver, the notifier and the closed handler are called
// there.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/Notifier.h"
#include "serial/LowLatency.h"
#include "serial/PortOpenFailure.h"

namespace asio {
class io_context;
}

namespace nrflash {

inline constexpr const char* kPortOpenFailedMessage = NR_TRANSLATE_NOOP("nrflash", "串口打开失败");
inline constexpr const char* kPortSendFailedMessage = NR_TRANSLATE_NOOP("nrflash", "串口通信出错");
inline constexpr const char* kPortDriverFailedMessage = NR_TRANSLATE_NOOP("nrflash", "串口驱动出现问题，请拔插串口...");
inline constexpr const char* kPortDriverFailedCaption = "Application Error";

// Who takes what the link receives, and hears of its failure: one
// procedure at a time.
class LinkReceiver {
 public:
  virtual ~LinkReceiver() = default;
  virtual void LinkBytes(std::span<const std::uint8_t> bytes) = 0;
  // The open link failed and was closed; the user has been told.
  virtual void LinkFailed() = 0;
};

class SerialLinkDevice;
enum class LinkFault;

class SerialLink {
 public:
  // How long after its expected wire time a closing port's last frame may
  // still take to leave before the rest is discarded.
  static constexpr int kCloseMarginMs = 200;

  SerialLink(asio::io_context& io, Notifier& notifier);
  // Closes the port at once, discarding output that has not left; calls
  // nothing.
  ~SerialLink();
  SerialLink(const SerialLink&) = delete;
  SerialLink& operator=(const SerialLink&) = delete;

  // Opens `portName` at `baud`, 8N1, RTS on. Already open: true at once.
  // Tells the user "串口打开失败" when it cannot, with the port and the
  // reason on a second line. Clears the fault flag. A port still closing
  // gives up what it had left to send.
  bool Open(const std::string& portName, std::uint32_t baud);
  // Ends the link at once; the port closes when its last frame has left.
  void Close();
  // Purges both directions, then sends `bytes`. On a closed link: tells the
  // user "串口通信出错" and sets the fault flag.
  void Send(std::span<const std::uint8_t> bytes);
  // Sends `bytes` without the purge: unread input stays. For a request
  // repeated until it is answered, whose answer may cross the next one.
  void SendKeepingInput(std::span<const std::uint8_t> bytes);

  bool IsOpen() const { return open_; }
  // Closed for its users, but the last frame is still leaving.
  bool Closing() const { return closing_; }
  bool OutputPending() const;
  bool PortFault() const { return fault_; }
  bool TakePortFault();
  // Why the last open failed; empty after an open that succeeded.
  const std::optional<PortOpenFailure>& LastOpenFailure() const { return openFailure_; }
  // The port last opened, as named and with symbolic links resolved then
  // (a removed device's links are gone by the time anyone asks). Kept
  // after closing, so that a link closed for a moment (a reopen at another
  // rate) still names its device.
  const std::vector<std::string>& PortPaths() const { return portPaths_; }
  // What the last open's low-latency request achieved (Linux).
  const LowLatencyResult& LowLatency() const { return lowLatency_; }
  std::uint32_t BaudRate() const { return baud_; }

  // The system calls the low-latency request goes through (tests record them).
  void SetTtySystem(TtySystem& system) { tty_ = &system; }
  // The one receiver of what arrives; none: it is dropped.
  void SetReceiver(LinkReceiver* receiver) { receiver_ = receiver; }
  LinkReceiver* Receiver() const { return receiver_; }
  // Called when the port has closed for good: after Close() once its output
  // left, when Open() gives up a closing port, and when the port failed.
  void SetClosedHandler(std::function<void()> closed) { closed_ = std::move(closed); }

 private:
  void Transmit(std::span<const std::uint8_t> bytes, bool purge);
  using Clock = std::chrono::steady_clock;
  struct Watch;

  void OnBytes(std::span<const std::uint8_t> bytes);
  void OnFault(LinkFault fault);
  void CheckClosing();
  void WatchClosing();
  // Closes the port now, discarding output that has not left.
  void ClosePortNow(bool tell);
  void RememberPortPaths(const std::string& portName);

  asio::io_context& io_;
  Notifier& notifier_;
  LinkReceiver* receiver_ = nullptr;
  std::function<void()> closed_;
  std::shared_ptr<SerialLinkDevice> device_;
  std::unique_ptr<Watch> watch_;  // the closing port's timer
  Clock::time_point wireFreeAt_{};  // the bytes written so far are on the wire until then
  Clock::time_point closeDeadline_{};
  std::uint32_t baud_ = 9600;
  bool open_ = false;
  bool closing_ = false;
  bool fault_ = false;
  std::vector<std::string> portPaths_;
  std::optional<PortOpenFailure> openFailure_;
  TtySystem* tty_ = &SystemTty();
  LowLatencyResult lowLatency_;
};

}  // namespace nrflash
