#include "serial/CSerialPort.h"

#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <termios.h>
#endif

namespace nrflash {

CSerialPort::CSerialPort(Notifier& notifier, QObject* parent) : QObject(parent), notifier_(notifier) {
  connect(&port_, &QSerialPort::readyRead, this, &CSerialPort::OnReadyRead);
  connect(&port_, &QSerialPort::errorOccurred, this, &CSerialPort::OnError);
  closeTimer_.setSingleShot(true);
  connect(&closeTimer_, &QTimer::timeout, this, [this] { ClosePortNow(true); });
}

CSerialPort::~CSerialPort() { ClosePortNow(true); }

bool CSerialPort::OpenSerialLink(const QString& portName, std::uint32_t baud) {
  if (open_) return true;
  ClosePortNow(true);
  fault_ = false;
  port_.setPortName(portName);
  port_.setBaudRate(static_cast<qint32>(baud));
  port_.setDataBits(QSerialPort::Data8);
  port_.setParity(QSerialPort::NoParity);
  port_.setStopBits(QSerialPort::OneStop);
  port_.setFlowControl(QSerialPort::NoFlowControl);
  if (!port_.open(QIODevice::ReadWrite)) {
    notifier_.ShowMessage(kPortOpenFailedMessage);
    return false;
  }
  port_.clear(QSerialPort::AllDirections);
  open_ = true;
  RememberPortPaths(portName);
  return true;
}

void CSerialPort::RememberPortPaths(const QString& portName) {
  // A bare name (ttyUSB0) is a node in /dev, as QSerialPort takes it.
  const QString path = portName.contains(QLatin1Char('/')) ? portName : QStringLiteral("/dev/") + portName;
  portPaths_ = {path.toStdString()};
  const QString resolved = QFileInfo(path).canonicalFilePath();
  if (!resolved.isEmpty() && resolved != path) portPaths_.push_back(resolved.toStdString());
}

void CSerialPort::CloseSerialLink() {
  if (!open_) return;
  open_ = false;
  port_.flush();
  closeTimer_.start(20);
}

void CSerialPort::ClosePortNow(bool drain) {
  closeTimer_.stop();
  if (!port_.isOpen()) return;
#ifdef Q_OS_UNIX
  // Waits at most the wire time of the last frame.
  if (drain) ::tcdrain(static_cast<int>(port_.handle()));
#else
  (void)drain;
#endif
  port_.close();
}

void CSerialPort::SendSerialBlock(std::span<const std::uint8_t> bytes) {
  if (!open_) {
    notifier_.ShowMessage(kPortSendFailedMessage);
    fault_ = true;
    return;
  }
  port_.clear(QSerialPort::Input);
  port_.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
  port_.flush();  // hand it to the driver now rather than on the next loop pass
}

bool CSerialPort::TakePortFault() { return std::exchange(fault_, false); }

void CSerialPort::OnReadyRead() {
  const QByteArray bytes = port_.readAll();
  if (open_ && !bytes.isEmpty()) emit bytesReceived(bytes);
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
  const bool wasOpen = open_;
  open_ = false;
  ClosePortNow(false);
  port_.clearError();
  if (!wasOpen) return;  // a port already given up is only being closed
  fault_ = true;
  if (error == QSerialPort::ReadError || error == QSerialPort::ResourceError)
    notifier_.ShowMessage(kPortDriverFailedMessage, kPortDriverFailedCaption);
  emit linkFailed();
}

}  // namespace nrflash
