// The serial link: one QSerialPort on the UI thread, 8N1.
//
// Received bytes are handed on in order as they are read. Every
// transmission first discards unread input (replies to an earlier request
// must not be taken for the answer to this one); blocks queue behind each
// other, never over one not yet sent. A read or resource error closes the
// port at once (a hung-up pty would otherwise keep signalling) and sets the
// fault flag, which the next sender finds.
//
// Closing ends the link at once for its users, but the port itself is
// closed a moment later, once the last frame (usually an end command) has
// left: closing a tty puts its old settings back, and a frame still on its
// way would then go out at the wrong rate.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/Notifier.h"

namespace nrflash {

inline constexpr const char* kPortOpenFailedMessage = "串口打开失败";
inline constexpr const char* kPortSendFailedMessage = "串口通信出错";
inline constexpr const char* kPortDriverFailedMessage = "串口驱动出现问题，请拔插串口...";
inline constexpr const char* kPortDriverFailedCaption = "Application Error";

// Link settings; the defaults are the tool's start-up values.
struct SerialSettings {
  QString portName;  // ttyUSB0, COM3 or a path such as /dev/pts/5 or /tmp/chip
  std::uint32_t BaudRate = 19200;
  char Parity = 'N';
  int DataBits = 8;
  int StopBits = 1;
  int UpgradeBaudIndex = 0;  // baud index the ISP operations ask the chip for; 0 = AUTO
  int CalibrateRc = 1;
};

class CSerialPort : public QObject {
  Q_OBJECT

 public:
  explicit CSerialPort(Notifier& notifier, QObject* parent = nullptr);
  ~CSerialPort() override;

  // Opens `portName` at `baud`, 8N1. Already open: true at once. Tells the
  // user "串口打开失败" when it cannot. Clears the fault flag.
  bool OpenSerialLink(const QString& portName, std::uint32_t baud);
  // Ends the link at once; the port closes when its output has left.
  void CloseSerialLink();
  // On a closed link: tells the user "串口通信出错" and sets the fault flag.
  void SendSerialBlock(std::span<const std::uint8_t> bytes);

  bool PortOpen() const { return open_; }
  // The port last opened, as named and with symbolic links resolved then
  // (a removed device's links are gone by the time anyone asks). Kept
  // after closing, so that a link closed for a moment (a reopen at another
  // rate) still names its device.
  const std::vector<std::string>& PortPaths() const { return portPaths_; }
  bool PortFault() const { return fault_; }
  bool TakePortFault();
  std::uint32_t BaudRate() const { return static_cast<std::uint32_t>(port_.baudRate()); }

 signals:
  void bytesReceived(const QByteArray& bytes);
  void linkFailed();

 private:
  void OnReadyRead();
  void OnError(QSerialPort::SerialPortError error);
  void ClosePortNow(bool drain);
  void RememberPortPaths(const QString& portName);

  Notifier& notifier_;
  QSerialPort port_;
  QTimer closeTimer_;
  bool open_ = false;
  bool fault_ = false;
  std::vector<std::string> portPaths_;
};

}  // namespace nrflash
