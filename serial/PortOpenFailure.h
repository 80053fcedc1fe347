// SPDX-License-Identifier: MIT
// Why a serial port could not be opened, in words the user can act on: the
// port as tried (a bare name is a node in /dev) and the system's reason,
// with a hint where one helps (no access rights: the dialout group). A port
// held by another program says so, whether another nrflash holds its lock
// file or a program opened it exclusively.
#pragma once

#include <QSerialPort>
#include <QString>
#include <string>

#include "core/Notifier.h"

namespace nrflash {

inline constexpr const char* kPortNotSerialReason = NR_TRANSLATE_NOOP("nrflash", "不是串口");
inline constexpr const char* kPortNotSerialBecauseReason = NR_TRANSLATE_NOOP("nrflash", "不是串口（%1）");
inline constexpr const char* kPortInUseReason = NR_TRANSLATE_NOOP("nrflash", "串口正被其他程序使用");
inline constexpr const char* kPortPermissionReason = NR_TRANSLATE_NOOP(
    "nrflash", "%1，请将当前用户加入 dialout 组（sudo usermod -aG dialout $USER）后重新登录");

struct PortOpenFailure {
  enum class Kind {
    Missing,           // no such node (a typo, an adapter not plugged in)
    NotSerial,         // a directory, a plain file, a device that is no tty
    PermissionDenied,  // no access rights
    InUse,             // held by another program
    Other,
  };
  Kind kind = Kind::Other;
  std::string path;  // as tried
  Text reason;       // the system's reason, with the hint

  // "<path>: <reason>"
  Text Detail() const;
};

// The path QSerialPort opens for `portName`: bare names live in /dev.
QString PortPathOf(const QString& portName);

// Works out why opening `portName` failed from the port's error and a look
// at the node (nothing is opened again: opening a tty can reset a board).
PortOpenFailure DescribeOpenFailure(const QString& portName, QSerialPort::SerialPortError error,
                                    const QString& errorString);

}  // namespace nrflash
