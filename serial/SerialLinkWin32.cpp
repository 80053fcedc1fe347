// SPDX-License-Identifier: MIT
// The serial link's Windows part: a COM port opened for overlapped I/O,
// its DCB and comm timeouts, reads and writes on the io_context's
// completion port.
//
// A COM port is held by one program at a time: the system refuses a second
// open (ERROR_ACCESS_DENIED), so no lock file is needed. A read takes what
// the driver holds, or waits for the next byte.
// A read that completes with 0 bytes is no data: the line is gone only if
// the driver no longer answers ClearCommError either (a pulled adapter; a
// dead peer under Wine), else the read is started again a moment later.
#ifdef _WIN32

// Asio first: it brings winsock2.h, which has to come before windows.h.
#include "serial/SerialLinkDevice.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

namespace nrflash {
namespace {

constexpr auto kEmptyReadPause = std::chrono::milliseconds(10);

std::wstring Widened(const std::string& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

// "\\.\COM3": the device namespace name, which every COM port has (a bare
// "COM10" and up would be a file name).
std::string DevicePath(const std::string& portName) {
  if (portName.rfind("\\\\", 0) == 0) return portName;
  return "\\\\.\\" + portName;
}

// The driver still answers: the port is there.
bool DriverAnswers(HANDLE handle, COMSTAT* status = nullptr) {
  DWORD errors = 0;
  COMSTAT s{};
  const bool ok = ClearCommError(handle, &errors, &s) != 0;
  if (status != nullptr) *status = s;
  return ok;
}

class Win32SerialDevice final : public SerialLinkDevice, public std::enable_shared_from_this<Win32SerialDevice> {
 public:
  Win32SerialDevice(asio::io_context& io, HANDLE handle, const DCB& saved)
      : stream_(io), pause_(io), handle_(handle), saved_(saved) {
    asio::error_code ec;
    stream_.assign(handle, ec);
    assignError_ = ec;
    if (ec) CloseHandle(handle);
  }
  ~Win32SerialDevice() override { Close(); }

  const asio::error_code& AssignError() const { return assignError_; }

  void Start(Handlers handlers) override {
    handlers_ = std::move(handlers);
    ReadMore();
  }

  void Purge() override {
    if (closed_) return;
    DWORD flags = PURGE_RXCLEAR | PURGE_TXCLEAR;
    if (writing_) {
      flags |= PURGE_TXABORT;  // the write in flight ends as aborted, which is no fault
      ++purges_;
    }
    PurgeComm(handle_, flags);
    outgoing_.clear();
  }

  void Write(std::span<const std::uint8_t> bytes) override {
    if (closed_ || failed_) return;
    outgoing_.insert(outgoing_.end(), bytes.begin(), bytes.end());
    if (!writing_) StartWrite();
  }

  std::size_t Unwritten() const override { return outgoing_.size() + (writing_ ? inFlight_->size() : 0); }

  std::size_t DriverQueued() const override {
    COMSTAT status{};
    if (closed_ || !DriverAnswers(handle_, &status)) return 0;
    return status.cbOutQue;
  }

  void Close() override {
    if (closed_) return;
    closed_ = true;
    handlers_ = {};
    outgoing_.clear();
    asio::error_code ec;
    pause_.cancel();
    if (stream_.is_open()) {
      PurgeComm(handle_, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
      SetCommState(handle_, &saved_);
      stream_.close(ec);
    }
  }

 private:
  // Asks for what the driver holds already, or else for one byte: the read
  // ends the moment a reply starts, with no timer between the line and the
  // engine (a quiet-line timer would add its wait to every reply).
  void ReadMore() {
    COMSTAT status{};
    std::size_t want = 1;
    if (DriverAnswers(handle_, &status) && status.cbInQue > 0)
      want = std::min<std::size_t>(status.cbInQue, readBuffer_->size());
    stream_.async_read_some(asio::buffer(readBuffer_->data(), want),
                            [self = shared_from_this(), buffer = readBuffer_](const asio::error_code& ec,
                                                                              std::size_t n) { self->OnRead(ec, n); });
  }

  void OnRead(const asio::error_code& ec, std::size_t n) {
    if (closed_ || failed_) return;
    if (!ec && n > 0) {
      if (handlers_.bytes) handlers_.bytes(std::span<const std::uint8_t>(readBuffer_->data(), n));
      if (!closed_ && !failed_) ReadMore();
      return;
    }
    if ((!ec || ec == asio::error::eof) && DriverAnswers(handle_)) {
      pause_.expires_after(kEmptyReadPause);
      pause_.async_wait([self = shared_from_this()](const asio::error_code& waited) {
        if (!waited && !self->closed_ && !self->failed_) self->ReadMore();
      });
      return;
    }
    Fail(LinkFault::Driver);
  }

  void StartWrite() {
    inFlight_ = std::make_shared<std::vector<std::uint8_t>>(std::move(outgoing_));
    outgoing_.clear();
    writing_ = true;
    stream_.async_write_some(asio::buffer(*inFlight_),
                             [self = shared_from_this(), buffer = inFlight_, purges = purges_](
                                 const asio::error_code& ec, std::size_t n) { self->OnWritten(ec, n, purges); });
  }

  void OnWritten(const asio::error_code& ec, std::size_t n, unsigned purges) {
    writing_ = false;
    if (closed_ || failed_) return;
    const bool purged = purges != purges_;
    if (ec && !(purged && ec == asio::error::operation_aborted)) {
      Fail(DriverAnswers(handle_) ? LinkFault::Write : LinkFault::Driver);
      return;
    }
    // What the driver did not take goes first, unless a purge dropped it.
    if (!ec && !purged && n < inFlight_->size())
      outgoing_.insert(outgoing_.begin(), inFlight_->begin() + static_cast<std::ptrdiff_t>(n), inFlight_->end());
    inFlight_->clear();
    if (!outgoing_.empty()) StartWrite();
  }

  void Fail(LinkFault fault) {
    if (failed_ || closed_) return;
    failed_ = true;
    outgoing_.clear();
    if (auto failed = handlers_.failed) failed(fault);
  }

  asio::windows::stream_handle stream_;
  asio::steady_timer pause_;
  asio::error_code assignError_;
  HANDLE handle_;
  DCB saved_;
  Handlers handlers_;
  std::vector<std::uint8_t> outgoing_;
  std::shared_ptr<std::vector<std::uint8_t>> inFlight_ = std::make_shared<std::vector<std::uint8_t>>();
  std::shared_ptr<std::array<std::uint8_t, 4096>> readBuffer_ = std::make_shared<std::array<std::uint8_t, 4096>>();
  unsigned purges_ = 0;  // purges that aborted a write in flight
  bool writing_ = false;
  bool failed_ = false;
  bool closed_ = false;
};

}  // namespace

SerialLinkDeviceOpen OpenSerialLinkDevice(asio::io_context& io, const std::string& portName, std::uint32_t baud,
                                          TtySystem& tty) {
  (void)tty;
  SerialLinkDeviceOpen result;
  result.lowLatency.note = "not supported on this system";
  const auto fail = [&](DWORD code) {
    result.failure = DescribeOpenFailure(portName, PortOpenError{.code = static_cast<int>(code), .locked = false});
    return result;
  };

  HANDLE handle = CreateFileW(Widened(DevicePath(portName)).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail(GetLastError());
  const auto giveUp = [&](DWORD code, const DCB* restore) {
    if (restore != nullptr) SetCommState(handle, const_cast<DCB*>(restore));
    CloseHandle(handle);
    return fail(code);
  };

  DCB saved{};
  saved.DCBlength = sizeof saved;
  if (!GetCommState(handle, &saved)) return giveUp(GetLastError(), nullptr);
  DCB dcb = saved;
  dcb.BaudRate = baud;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  // Boards and downloader boxes power or reset the target from RTS.
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fTXContinueOnXoff = TRUE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fAbortOnError = FALSE;
  if (!SetCommState(handle, &dcb)) return giveUp(GetLastError(), &saved);

  // No time-outs: a read ends when it has every byte it asked for (it asks
  // for no more than are there, or one), a write when the driver has every
  // byte.
  COMMTIMEOUTS timeouts{};
  if (!SetCommTimeouts(handle, &timeouts)) return giveUp(GetLastError(), &saved);
  EscapeCommFunction(handle, SETRTS);  // a line without modem lines cannot, and needs not
  PurgeComm(handle, PURGE_RXABORT | PURGE_TXABORT | PURGE_RXCLEAR | PURGE_TXCLEAR);

  auto device = std::make_shared<Win32SerialDevice>(io, handle, saved);
  if (device->AssignError()) return fail(static_cast<DWORD>(device->AssignError().value()));
  result.device = std::move(device);
  return result;
}

}  // namespace nrflash

#endif  // _WIN32
