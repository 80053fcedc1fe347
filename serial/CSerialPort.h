// SPDX-License-Identifier: MIT
// The serial link: one QSerialPort on the UI thread, 8N1, RTS on.
//
// Received bytes are handed on in order as they are read, to the link's one
// receiver (the procedure that owns the link at the time). Every
// transmission first purges both directions: unread input (replies to an
// earlier request must not be taken for the answer to this one) and output
// that has not left yet. OutputPending() says whether the last bytes are
// still leaving, from the driver's queue and from their wire time (a
// USB adapter or a pty does not show everything it holds), so a sender that
// repeats itself can wait for the line instead of piling bytes up on it.
//
// On open it asks a USB-serial adapter for low latency (LowLatency.h), so
// short replies are not held back in the adapter; a port that cannot (a pty)
// works as it is, noted once per port in the "nrflash.serial" debug log.
//
// A read or resource error closes the port at once (a hung-up pty would
// otherwise keep signalling), sets the fault flag and tells the receiver.
//
// Nothing here blocks the thread. Closing ends the link at once for its
// users; the port itself closes once the last frame (usually an end or
// cancel command) has left, watched on a timer, and at the latest its wire
// time plus a margin later, discarding what is still queued then. Closing a
// tty with output pending would otherwise wait in the kernel until it
// drained.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/Notifier.h"
#include "serial/LowLatency.h"
#include "serial/PortOpenFailure.h"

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
  virtual void LinkBytes(const QByteArray& bytes) = 0;
  // The open link failed and was closed; the user has been told.
  virtual void LinkFailed() = 0;
};

class CSerialPort : public QObject {
  Q_OBJECT

 public:
  // How long after its expected wire time a closing port's last frame may
  // still take to leave before the rest is discarded.
  static constexpr int kCloseMarginMs = 200;

  explicit CSerialPort(Notifier& notifier, QObject* parent = nullptr);
  ~CSerialPort() override;

  // Opens `portName` at `baud`, 8N1, RTS on. Already open: true at once.
  // Tells the user "串口打开失败" when it cannot, with the port and the
  // reason on a second line. Clears the fault flag.
  bool OpenSerialLink(const QString& portName, std::uint32_t baud);
  // Ends the link at once; the port closes when its last frame has left.
  void CloseSerialLink();
  // On a closed link: tells the user "串口通信出错" and sets the fault flag.
  void SendSerialBlock(std::span<const std::uint8_t> bytes);

  bool PortOpen() const { return open_; }
  // The port last opened, as named and with symbolic links resolved then
  // (a removed device's links are gone by the time anyone asks). Kept
  // after closing, so that a link closed for a moment (a reopen at another
  // rate) still names its device.
  const std::vector<std::string>& PortPaths() const { return portPaths_; }
  // Closed for its users, but the last frame is still leaving.
  bool Closing() const { return closeTimer_.isActive(); }
  bool PortFault() const { return fault_; }
  // Why the last open failed; empty after an open that succeeded.
  const std::optional<PortOpenFailure>& LastOpenFailure() const { return openFailure_; }
  bool TakePortFault();
  // The system calls the low-latency request goes through (tests record them).
  void SetTtySystem(TtySystem& system) { tty_ = &system; }
  // What the last open achieved.
  const LowLatencyResult& LowLatency() const { return lowLatency_; }
  bool OutputPending() const;
  // The one receiver of what arrives; none: it is dropped.
  void SetReceiver(LinkReceiver* receiver) { receiver_ = receiver; }
  LinkReceiver* Receiver() const { return receiver_; }
  std::uint32_t BaudRate() const { return static_cast<std::uint32_t>(port_.baudRate()); }

 signals:
  // The port is closed for good (after CloseSerialLink, once its output left).
  void portClosed();

 private:
  void OnReadyRead();
  void OnError(QSerialPort::SerialPortError error);
  void CheckClosing();
  // Closes the port now, discarding output that has not left.
  void ClosePortNow();
  qint64 NowUs() const { return clock_.nsecsElapsed() / 1000; }
  // Bytes the driver still holds for the wire, as far as it tells.
  qint64 QueuedOutput() const;
  void RememberPortPaths(const QString& portName);
  void RequestLowLatency();

  Notifier& notifier_;
  LinkReceiver* receiver_ = nullptr;
  QSerialPort port_;
  QTimer closeTimer_;
  QElapsedTimer clock_;
  qint64 wireFreeAtUs_ = 0;   // the bytes written so far are on the wire until then
  qint64 closeDeadlineUs_ = 0;
  bool open_ = false;
  bool fault_ = false;
  std::vector<std::string> portPaths_;
  std::optional<PortOpenFailure> openFailure_;
  bool closingNow_ = false;
  TtySystem* tty_ = &SystemTty();
  LowLatencyResult lowLatency_;
  std::string lowLatencyNotedFor_;  // the port whose refusal was logged last
};

}  // namespace nrflash
