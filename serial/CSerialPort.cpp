// SPDX-License-Identifier: MIT
#include "serial/CSerialPort.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <algorithm>
#include <utility>

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#include <termios.h>
#endif

namespace nrflash {
namespace {

// Off unless asked for (QT_LOGGING_RULES="nrflash.serial.debug=true").
Q_LOGGING_CATEGORY(lcSerial, "nrflash.serial", QtInfoMsg)

constexpr int kClosePollMs = 5;
constexpr qint64 kSettleUs = 30'000;

// 10 bit times per byte: start, 8 data, stop.
qint64 WireUs(qint64 bytes, std::uint32_t baud) {
  if (baud == 0) return 0;
  return (bytes * 10 * 1'000'000 + baud - 1) / baud;
}

}  // namespace

CSerialPort::CSerialPort(Notifier& notifier, QObject* parent) : QObject(parent), notifier_(notifier) {
  connect(&port_, &QSerialPort::readyRead, this, &CSerialPort::OnReadyRead);
  connect(&port_, &QSerialPort::errorOccurred, this, &CSerialPort::OnError);
  closeTimer_.setInterval(kClosePollMs);
  connect(&closeTimer_, &QTimer::timeout, this, &CSerialPort::CheckClosing);
  clock_.start();
}

CSerialPort::~CSerialPort() {
  blockSignals(true);
  ClosePortNow();
}

bool CSerialPort::OpenSerialLink(const QString& portName, std::uint32_t baud) {
  if (open_) return true;
  ClosePortNow();  // a port still closing gives up what it had left to send
  fault_ = false;
  port_.setPortName(portName);
  port_.setBaudRate(static_cast<qint32>(baud));
  port_.setDataBits(QSerialPort::Data8);
  port_.setParity(QSerialPort::NoParity);
  port_.setStopBits(QSerialPort::OneStop);
  port_.setFlowControl(QSerialPort::NoFlowControl);
  if (!port_.open(QIODevice::ReadWrite)) {
    openFailure_ = DescribeOpenFailure(portName, port_.error(), port_.errorString());
    port_.clearError();
    notifier_.ShowMessage(Text::Format("%1\n%2", {Text(kPortOpenFailedMessage), openFailure_->Detail()}));
    return false;
  }
  openFailure_.reset();
  // Boards and downloader boxes power or reset the target from RTS, and "no
  // flow control" leaves it low on some platforms. A line without modem
  // lines (a pty) cannot set it, and needs not.
  if (!port_.setRequestToSend(true)) port_.clearError();
  port_.clear(QSerialPort::AllDirections);
  wireFreeAtUs_ = NowUs();
  open_ = true;
  RememberPortPaths(portName);
  RequestLowLatency();
  return true;
}

void CSerialPort::RequestLowLatency() {
  lowLatency_ = nrflash::RequestLowLatency(static_cast<int>(port_.handle()), portPaths_.front(), *tty_);
  if (lowLatency_.note.empty() || lowLatencyNotedFor_ == portPaths_.front()) return;
  lowLatencyNotedFor_ = portPaths_.front();  // a reopen at another rate says nothing new
  qCDebug(lcSerial, "%s: no low latency (%s)", portPaths_.front().c_str(), lowLatency_.note.c_str());
}

void CSerialPort::RememberPortPaths(const QString& portName) {
  const QString path = PortPathOf(portName);
  portPaths_ = {path.toStdString()};
  const QString resolved = QFileInfo(path).canonicalFilePath();
  if (!resolved.isEmpty() && resolved != path) portPaths_.push_back(resolved.toStdString());
}

void CSerialPort::CloseSerialLink() {
  if (!open_) return;
  open_ = false;
  port_.flush();  // hand the last frame to the driver now
  closeDeadlineUs_ = std::max(NowUs(), wireFreeAtUs_) + std::int64_t{kCloseMarginMs} * 1000;
  closeTimer_.start();
}

void CSerialPort::CheckClosing() {
  // Closing puts the tty's old settings back, rate included: give the last
  // byte a moment past its expected wire time, as a pty's reader or an
  // adapter's own buffer may still be behind the estimate.
  const bool left = port_.bytesToWrite() == 0 && QueuedOutput() == 0 && NowUs() >= wireFreeAtUs_ + kSettleUs;
  if (!left && NowUs() < closeDeadlineUs_) return;
  ClosePortNow();
}

void CSerialPort::ClosePortNow() {
  if (closingNow_) return;
  const bool wasClosing = std::exchange(open_, false) || closeTimer_.isActive();
  closeTimer_.stop();
  if (port_.isOpen()) {
    // A dead port reports errors on the way; they are this close's own.
    closingNow_ = true;
    // Whatever is still queued now would make close() wait in the kernel
    // until it drained.
    port_.clear(QSerialPort::Output);
    port_.close();
    port_.clearError();
    closingNow_ = false;
  }
  if (wasClosing) emit portClosed();
}

qint64 CSerialPort::QueuedOutput() const {
#ifdef Q_OS_UNIX
  int queued = 0;
  if (port_.isOpen() && ::ioctl(static_cast<int>(port_.handle()), TIOCOUTQ, &queued) == 0) return queued;
#endif
  return 0;
}

bool CSerialPort::OutputPending() const {
  if (!port_.isOpen()) return false;
  return port_.bytesToWrite() > 0 || QueuedOutput() > 0 || NowUs() < wireFreeAtUs_;
}

void CSerialPort::SendSerialBlock(std::span<const std::uint8_t> bytes) {
  if (!open_) {
    notifier_.ShowMessage(kPortSendFailedMessage);
    fault_ = true;
    return;
  }
  port_.clear(QSerialPort::AllDirections);
  port_.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
  port_.flush();  // hand it to the driver now rather than on the next loop pass
  // A pty keeps what a purge could not reach, so the old bytes still count.
  wireFreeAtUs_ = std::max(NowUs(), wireFreeAtUs_) + WireUs(static_cast<qint64>(bytes.size()), BaudRate());
}

bool CSerialPort::TakePortFault() { return std::exchange(fault_, false); }

void CSerialPort::OnReadyRead() {
  const QByteArray bytes = port_.readAll();
  if (open_ && !bytes.isEmpty() && receiver_ != nullptr) receiver_->LinkBytes(bytes);
}

void CSerialPort::OnError(QSerialPort::SerialPortError error) {
  switch (error) {
    case QSerialPort::NoError:
    case QSerialPort::TimeoutError:
    case QSerialPort::NotOpenError:
    case QSerialPort::OpenError:
    case QSerialPort::DeviceNotFoundError:
    case QSerialPort::PermissionError:
    case QSerialPort::UnsupportedOperationError:
      return;  // open failures are reported by OpenSerialLink
    default:
      break;
  }
  if (closingNow_) return;
  const bool wasOpen = open_;
  ClosePortNow();
  port_.clearError();
  if (!wasOpen) return;  // a port already given up is only being closed
  fault_ = true;
  if (error == QSerialPort::ReadError || error == QSerialPort::ResourceError)
    notifier_.ShowMessage(kPortDriverFailedMessage, kPortDriverFailedCaption);
  if (receiver_ != nullptr) receiver_->LinkFailed();
}

}  // namespace nrflash
