#include "serial/CSerialPort.h"

namespace nrflash {

CSerialPort::CSerialPort(Notifier& notifier, QObject* parent) : QObject(parent), notifier_(notifier) {
  connect(&port_, &QSerialPort::readyRead, this, &CSerialPort::OnReadyRead);
  connect(&port_, &QSerialPort::errorOccurred, this, &CSerialPort::OnError);
  // Restoring the line's old settings on close would change the rate under
  // the last frame (an end command) while it is still on its way.
  port_.setSettingsRestoredOnClose(false);
}

CSerialPort::~CSerialPort() { CloseSerialLink(); }

bool CSerialPort::OpenSerialLink(const QString& portName, std::uint32_t baud) {
  if (port_.isOpen()) return true;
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
  return true;
}

void CSerialPort::CloseSerialLink() {
  if (!port_.isOpen()) return;
  port_.flush();  // the last frame (an end command) must still leave
  port_.close();
}

void CSerialPort::SendSerialBlock(std::span<const std::uint8_t> bytes) {
  if (!port_.isOpen()) {
    notifier_.ShowMessage(kPortSendFailedMessage);
    fault_ = true;
    return;
  }
  port_.clear(QSerialPort::Input);
  port_.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

bool CSerialPort::TakePortFault() { return std::exchange(fault_, false); }

void CSerialPort::OnReadyRead() {
  const QByteArray bytes = port_.readAll();
  if (!bytes.isEmpty()) emit bytesReceived(bytes);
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
    case QSerialPort::ReadError:
    case QSerialPort::ResourceError:
      port_.close();
      fault_ = true;
      notifier_.ShowMessage(kPortDriverFailedMessage, kPortDriverFailedCaption);
      break;
    default:
      port_.close();
      fault_ = true;
      break;
  }
  port_.clearError();
  emit linkFailed();
}

}  // namespace nrflash
