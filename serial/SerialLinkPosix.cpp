// SPDX-License-Identifier: MIT
// The serial link's Linux part: a tty opened non-blocking, its lock file,
// termios, and reads and writes on the io_context's reactor.
#ifndef _WIN32

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

#include "serial/PortLockFile.h"
#include "serial/PosixLineRate.h"
#include "serial/SerialLinkDevice.h"

namespace nrflash {
namespace {

speed_t SpeedConstant(std::uint32_t baud) {
  switch (baud) {
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return B0;  // none: set through termios2
  }
}

// A write error that means the device or line is gone rather than the bytes refused.
bool LineGone(int err) { return err == EIO || err == ENODEV || err == ENXIO || err == EBADF; }

class PosixSerialDevice final : public SerialLinkDevice, public std::enable_shared_from_this<PosixSerialDevice> {
 public:
  PosixSerialDevice(asio::io_context& io, int fd, const termios& saved, std::unique_ptr<PortLockFile> lock)
      : stream_(io), fd_(fd), saved_(saved), lock_(std::move(lock)) {
    asio::error_code ec;
    stream_.assign(fd, ec);
    assignError_ = ec;
    if (ec) {
      ::tcsetattr(fd, TCSANOW, &saved_);
      ::close(fd);
    }
  }
  ~PosixSerialDevice() override { Close(); }

  const asio::error_code& AssignError() const { return assignError_; }

  void Start(Handlers handlers) override {
    handlers_ = std::move(handlers);
    ReadMore();
  }

  void Purge() override {
    if (closed_) return;
    ::tcflush(stream_.native_handle(), TCIOFLUSH);
    outgoing_.clear();
  }

  void Write(std::span<const std::uint8_t> bytes) override {
    if (closed_ || failed_) return;
    outgoing_.insert(outgoing_.end(), bytes.begin(), bytes.end());
    if (flushPosted_ || waitingWrite_) return;
    flushPosted_ = true;
    asio::post(stream_.get_executor(), [self = shared_from_this()] {
      self->flushPosted_ = false;
      self->Flush();
    });
  }

  std::size_t Unwritten() const override { return outgoing_.size(); }

  std::size_t DriverQueued() const override {
    int queued = 0;
    if (closed_ || ::ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued < 0) return 0;
    return static_cast<std::size_t>(queued);
  }

  void Close() override {
    if (closed_) return;
    closed_ = true;
    handlers_ = {};
    outgoing_.clear();
    if (stream_.is_open()) {
      const int fd = stream_.native_handle();
      ::tcflush(fd, TCOFLUSH);
      ::tcsetattr(fd, TCSANOW, &saved_);
#ifdef TIOCNXCL
      ::ioctl(fd, TIOCNXCL);
#endif
      asio::error_code ec;
      stream_.close(ec);
    }
    lock_.reset();
  }

 private:
  void ReadMore() {
    stream_.async_read_some(asio::buffer(readBuffer_),
                            [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
                              self->OnRead(ec, n);
                            });
  }

  void OnRead(const asio::error_code& ec, std::size_t n) {
    if (closed_ || failed_) return;
    // A pty whose far end closed reads EIO, a tty whose line hung up 0 bytes (eof).
    if (ec) {
      Fail(LinkFault::Driver);
      return;
    }
    if (n > 0 && handlers_.bytes) handlers_.bytes(std::span<const std::uint8_t>(readBuffer_.data(), n));
    if (!closed_ && !failed_) ReadMore();
  }

  void Flush() {
    while (!closed_ && !failed_ && !outgoing_.empty()) {
      const ssize_t n = ::write(stream_.native_handle(), outgoing_.data(), outgoing_.size());
      if (n > 0) {
        outgoing_.erase(outgoing_.begin(), outgoing_.begin() + n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        WaitWritable();
        return;
      }
      Fail(n < 0 && !LineGone(errno) ? LinkFault::Write : LinkFault::Driver);
      return;
    }
  }

  void WaitWritable() {
    if (waitingWrite_) return;
    waitingWrite_ = true;
    stream_.async_wait(asio::posix::stream_descriptor::wait_write,
                       [self = shared_from_this()](const asio::error_code& ec) {
                         self->waitingWrite_ = false;
                         if (self->closed_ || self->failed_) return;
                         if (ec) {
                           self->Fail(LinkFault::Driver);
                           return;
                         }
                         self->Flush();
                       });
  }

  void Fail(LinkFault fault) {
    if (failed_ || closed_) return;
    failed_ = true;
    outgoing_.clear();
    if (auto failed = handlers_.failed) failed(fault);
  }

  asio::posix::stream_descriptor stream_;
  const int fd_;  // the stream's, while it is open
  asio::error_code assignError_;
  termios saved_;
  std::unique_ptr<PortLockFile> lock_;
  Handlers handlers_;
  std::vector<std::uint8_t> outgoing_;
  std::array<std::uint8_t, 4096> readBuffer_{};
  bool flushPosted_ = false;
  bool waitingWrite_ = false;
  bool failed_ = false;
  bool closed_ = false;
};

}  // namespace

SerialLinkDeviceOpen OpenSerialLinkDevice(asio::io_context& io, const std::string& portName, std::uint32_t baud,
                                          TtySystem& tty) {
  SerialLinkDeviceOpen result;
  const std::string path = PortPathOf(portName);
  const auto fail = [&](int code, bool locked = false) {
    result.failure = DescribeOpenFailure(portName, PortOpenError{.code = code, .locked = locked});
    return result;
  };

  // Another program's lock: the port is not even opened (opening a tty can
  // reset a board through DTR).
  auto lock = std::make_unique<PortLockFile>();
  if (lock->Lock(path) == PortLockFile::Result::HeldElsewhere) return fail(EBUSY, true);

  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(errno);
  const auto giveUp = [&](int code, const termios* restore) {
    if (restore != nullptr) ::tcsetattr(fd, TCSANOW, restore);
#ifdef TIOCNXCL
    ::ioctl(fd, TIOCNXCL);
#endif
    ::close(fd);
    return fail(code);
  };
  // Nobody else (but root) opens the tty while it is ours.
#ifdef TIOCEXCL
  ::ioctl(fd, TIOCEXCL);
#endif
  termios saved{};
  if (::tcgetattr(fd, &saved) != 0) return giveUp(errno, nullptr);

  termios tio = saved;
  ::cfmakeraw(&tio);
  tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  // VMIN 1: with no byte in, a read says EAGAIN and a 0-byte read means
  // the line hung up (VMIN 0 would read 0 bytes whenever nothing is in).
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  const speed_t speed = SpeedConstant(baud);
  ::cfsetispeed(&tio, speed == B0 ? B38400 : speed);
  ::cfsetospeed(&tio, speed == B0 ? B38400 : speed);
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) return giveUp(errno, &saved);
  if (speed == B0 && !SetAnyLineRate(fd, baud)) return giveUp(errno, &saved);

  // Boards and downloader boxes power or reset the target from RTS, and "no
  // flow control" leaves it low on some systems. A line without modem lines
  // (a pty) cannot set it, and needs not.
  int rts = TIOCM_RTS;
  ::ioctl(fd, TIOCMBIS, &rts);
  ::tcflush(fd, TCIOFLUSH);

  result.lowLatency = RequestLowLatency(fd, path, tty);
  auto device = std::make_shared<PosixSerialDevice>(io, fd, saved, std::move(lock));
  if (device->AssignError()) {
    const int code = device->AssignError().value();
    device->Close();
    return fail(code);
  }
  result.device = std::move(device);
  return result;
}

}  // namespace nrflash

#endif  // !_WIN32
