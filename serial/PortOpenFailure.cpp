// SPDX-License-Identifier: MIT
#include "serial/PortOpenFailure.h"

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace nrflash {

// Finds the cause of a failed open by looking at the node before turning to the port's own error.
// On Unix, DescribeOpenFailure checks existence, type and access rights in turn and returns at the
// first that explains the failure. This order lets a later PermissionError be read as a port in
// use. Elsewhere the port's error alone decides. Detail joins path and reason for display.
Text PortOpenFailure::Detail() const { return Text::Format("%1: %2", {Text::Value(path), reason}); }

QString PortPathOf(const QString& portName) {
#ifdef Q_OS_UNIX
  if (!portName.contains(QLatin1Char('/'))) return QStringLiteral("/dev/") + portName;
#endif
  return portName;
}

PortOpenFailure DescribeOpenFailure(const QString& portName, QSerialPort::SerialPortError error,
                                    const QString& errorString) {
  PortOpenFailure f;
  const QString path = PortPathOf(portName);
  f.path = path.toStdString();
  const Text systemReason = Text::Value(errorString.toStdString());
#ifdef Q_OS_UNIX
  const QByteArray local = path.toLocal8Bit();
  struct stat st {};
  if (::stat(local.constData(), &st) != 0) {
    // Saved at once, as later calls may change errno.
    const int err = errno;
    // ENOTDIR means a part of the path is no folder, so the node cannot exist either.
    f.kind = err == ENOENT || err == ENOTDIR ? PortOpenFailure::Kind::Missing : PortOpenFailure::Kind::Other;
    if (err == EACCES) f.kind = PortOpenFailure::Kind::PermissionDenied;
    f.reason = Text::Value(std::strerror(err));
    if (err == EACCES) f.reason = Text::Format(kPortPermissionReason, {f.reason});
    return f;
  }
  // Tested before the general check below, which would catch a directory too but without the
  // system's own wording.
  if (S_ISDIR(st.st_mode)) {
    f.kind = PortOpenFailure::Kind::NotSerial;
    f.reason = Text::Value(std::strerror(EISDIR));
    return f;
  }
  if (!S_ISCHR(st.st_mode)) {
    f.kind = PortOpenFailure::Kind::NotSerial;
    f.reason = kPortNotSerialReason;
    return f;
  }
  // Only EACCES counts as missing rights; another failure leaves the decision to the port's error.
  if (::access(local.constData(), R_OK | W_OK) != 0 && errno == EACCES) {
    f.kind = PortOpenFailure::Kind::PermissionDenied;
    f.reason = Text::Format(kPortPermissionReason, {Text::Value(std::strerror(EACCES))});
    return f;
  }
  // Readable and writable for us, yet refused: another program's lock file,
  // or a tty it opened exclusively (EBUSY).
  if (error == QSerialPort::PermissionError) {
    f.kind = PortOpenFailure::Kind::InUse;
    f.reason = kPortInUseReason;
    return f;
  }
  // A character device that takes no terminal settings (/dev/null).
  if (error == QSerialPort::UnsupportedOperationError) {
    f.kind = PortOpenFailure::Kind::NotSerial;
    f.reason = Text::Format(kPortNotSerialBecauseReason, {systemReason});
    return f;
  }
#endif
  switch (error) {
    case QSerialPort::DeviceNotFoundError: f.kind = PortOpenFailure::Kind::Missing; break;
    case QSerialPort::PermissionError: f.kind = PortOpenFailure::Kind::InUse; break;
    default: break;
  }
  f.reason = systemReason;
  return f;
}

}  // namespace nrflash
