// SPDX-License-Identifier: MIT
// The window's serial link: a SerialLink (SerialLink.h says how the link
// behaves: purge before send, output pending, closing once the last frame
// has left, hang-ups) run on an I/O thread of its own and used from the UI
// thread.
//
// The I/O thread runs the link's io_context and nothing else. The calls
// whose answer is needed at once (open, output pending, a send on a closed
// link) are run there while the UI thread waits for the answer: the link
// never blocks, so that is the time of a few system calls, as when the port
// lived on the UI thread. Sends and closes are handed over and return at
// once. What the link reports (received bytes, a failure and its message,
// the port closed for good) comes back to the UI thread through a queue and
// an eventfd the UI thread's event loop watches (nothing of Qt's is touched
// on the I/O thread, and ThreadSanitizer sees every hand-over, which it
// cannot through Qt's own event queue), in the order it happened, and is
// applied there only if it still belongs to
// the link as the UI thread knows it: bytes read before a later send
// purged the input are dropped as that purge would have dropped them, and
// nothing of a port given up since reaches the receiver.
//
// The UI thread's view (PortOpen, Closing, the fault flag, the last open's
// failure, paths and low latency) is kept on the UI thread and changes only
// there.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/Notifier.h"
#include "serial/LowLatency.h"
#include "serial/PortOpenFailure.h"
#include "serial/SerialLink.h"

namespace nrflash {

class CSerialPort : public QObject {
  Q_OBJECT

 public:
  // How long after its expected wire time a closing port's last frame may
  // still take to leave before the rest is discarded.
  static constexpr int kCloseMarginMs = SerialLink::kCloseMarginMs;

  explicit CSerialPort(Notifier& notifier, QObject* parent = nullptr);
  // Closes the port at once (discarding what has not left) and ends the
  // I/O thread; emits nothing.
  ~CSerialPort() override;

  // Opens `portName` at `baud`, 8N1, RTS on. Already open: true at once.
  // Tells the user "串口打开失败" when it cannot, with the port and the
  // reason on a second line. Clears the fault flag.
  bool OpenSerialLink(const QString& portName, std::uint32_t baud);
  // Ends the link at once; the port closes when its last frame has left.
  void CloseSerialLink();
  // On a closed link: tells the user "串口通信出错" and sets the fault flag.
  void SendSerialBlock(std::span<const std::uint8_t> bytes);
  // The same without the purge: input read or unread before it stays.
  void SendKeepingInput(std::span<const std::uint8_t> bytes);

  bool PortOpen() const { return open_; }
  // The port last opened, as named and with symbolic links resolved then
  // (a removed device's links are gone by the time anyone asks). Kept
  // after closing, so that a link closed for a moment (a reopen at another
  // rate) still names its device.
  const std::vector<std::string>& PortPaths() const { return portPaths_; }
  // Closed for its users, but the last frame is still leaving.
  bool Closing() const { return closing_; }
  bool PortFault() const { return fault_; }
  // Why the last open failed; empty after an open that succeeded.
  const std::optional<PortOpenFailure>& LastOpenFailure() const { return openFailure_; }
  bool TakePortFault();
  // The system calls the low-latency request goes through (tests record
  // them); called on the I/O thread while an open runs.
  void SetTtySystem(TtySystem& system) { tty_ = &system; }
  // What the last open achieved.
  const LowLatencyResult& LowLatency() const { return lowLatency_; }
  bool OutputPending() const;
  // The one receiver of what arrives; none: it is dropped.
  void SetReceiver(LinkReceiver* receiver) { receiver_ = receiver; }
  LinkReceiver* Receiver() const { return receiver_; }
  std::uint32_t BaudRate() const { return baud_; }

 signals:
  // The port is closed for good (after CloseSerialLink, once its output left).
  void portClosed();

 private:
  void Transmit(std::span<const std::uint8_t> bytes, bool purge);
  struct Io;
  struct Event;

  // Applies what the link reported, on the UI thread.
  void Deliver(const Event& event);
  void ShowMessages(std::vector<std::pair<Text, Text>> messages);
  void NoteLowLatency();

  Notifier& notifier_;
  LinkReceiver* receiver_ = nullptr;
  TtySystem* tty_ = &SystemTty();
  std::unique_ptr<Io> io_;
  std::unique_ptr<QSocketNotifier> wake_;  // the I/O thread has reported something
  // The UI thread's view of the link.
  std::uint64_t session_ = 0;     // one per open
  std::uint64_t generation_ = 0;  // one per send: input read before it was purged by it
  bool open_ = false;
  bool closing_ = false;
  bool failing_ = false;  // the port closed under an open link: its failure follows
  bool fault_ = false;
  std::uint32_t baud_ = 9600;
  std::vector<std::string> portPaths_;
  std::optional<PortOpenFailure> openFailure_;
  LowLatencyResult lowLatency_;
  std::string lowLatencyNotedFor_;  // the port whose refusal was logged last
};

}  // namespace nrflash
