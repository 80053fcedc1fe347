// SPDX-License-Identifier: MIT
#include "serial/PortOpenFailure.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace nrflash {

Text PortOpenFailure::Detail() const { return Text::Format("%1: %2", {Text::Value(path), reason}); }

#ifdef _WIN32

std::string PortPathOf(const std::string& portName) { return portName; }

std::string SystemErrorText(int code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0 && buffer != nullptr) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    text.resize(static_cast<std::size_t>(bytes));
    WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), text.data(), bytes, nullptr, nullptr);
  }
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  if (text.empty()) text = "error " + std::to_string(code);
  return text;
}

PortOpenFailure DescribeOpenFailure(const std::string& portName, const PortOpenError& error) {
  PortOpenFailure f;
  f.path = PortPathOf(portName);
  f.reason = Text::Value(SystemErrorText(error.code));
  switch (error.code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      f.kind = PortOpenFailure::Kind::Missing;
      break;
    // A COM port is opened by one program at a time; another has it.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
      f.kind = PortOpenFailure::Kind::InUse;
      f.reason = kPortInUseReason;
      break;
    // A handle that takes no line settings.
    case ERROR_INVALID_FUNCTION:
    case ERROR_INVALID_HANDLE:
    case ERROR_NOT_SUPPORTED:
      f.kind = PortOpenFailure::Kind::NotSerial;
      f.reason = Text::Format(kPortNotSerialBecauseReason, {Text::Value(SystemErrorText(error.code))});
      break;
    default:
      break;
  }
  return f;
}

#else

std::string PortPathOf(const std::string& portName) {
  if (portName.find('/') == std::string::npos) return "/dev/" + portName;
  return portName;
}

std::string SystemErrorText(int code) { return std::strerror(code); }

PortOpenFailure DescribeOpenFailure(const std::string& portName, const PortOpenError& error) {
  PortOpenFailure f;
  f.path = PortPathOf(portName);
  const char* local = f.path.c_str();
  struct stat st {};
  if (::stat(local, &st) != 0) {
    const int err = errno;
    f.kind = err == ENOENT || err == ENOTDIR ? PortOpenFailure::Kind::Missing : PortOpenFailure::Kind::Other;
    if (err == EACCES) f.kind = PortOpenFailure::Kind::PermissionDenied;
    f.reason = Text::Value(std::strerror(err));
    if (err == EACCES) f.reason = Text::Format(kPortPermissionReason, {f.reason});
    return f;
  }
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
  if (::access(local, R_OK | W_OK) != 0 && errno == EACCES) {
    f.kind = PortOpenFailure::Kind::PermissionDenied;
    f.reason = Text::Format(kPortPermissionReason, {Text::Value(std::strerror(EACCES))});
    return f;
  }
  // Readable and writable for us, yet refused: another program's lock file,
  // or a tty it opened exclusively (EBUSY).
  if (error.locked || error.code == EBUSY || error.code == EACCES || error.code == EPERM) {
    f.kind = PortOpenFailure::Kind::InUse;
    f.reason = kPortInUseReason;
    return f;
  }
  // A character device that takes no terminal settings (/dev/null).
  if (error.code == ENOTTY || error.code == EINVAL) {
    f.kind = PortOpenFailure::Kind::NotSerial;
    f.reason = Text::Format(kPortNotSerialBecauseReason, {Text::Value(std::strerror(error.code))});
    return f;
  }
  if (error.code == ENOENT || error.code == ENODEV || error.code == ENXIO) f.kind = PortOpenFailure::Kind::Missing;
  f.reason = Text::Value(std::strerror(error.code));
  return f;
}

#endif

}  // namespace nrflash
