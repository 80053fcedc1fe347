#include "programmer/FdHidLink.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "programmer/ProgrammerReports.h"

namespace nrflash {
namespace {

// A peer that takes no report for this long is as good as gone.
constexpr int kWriteTimeoutMs = 1000;

}  // namespace

FdHidLink::FdHidLink(int fd, Framing framing) : fd_(fd), framing_(framing) {}

FdHidLink::~FdHidLink() {
  if (fd_ >= 0) close(fd_);
}

bool FdHidLink::Write(std::span<const std::uint8_t> report) {
  if (framing_ == Framing::Hidraw) {
    // hidraw hands the report to the device and returns when it is sent.
    ssize_t n;
    do {
      n = write(fd_, report.data(), report.size());
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(report.size());
  }
  pollfd pfd{fd_, POLLOUT, 0};
  int ready;
  do {
    ready = poll(&pfd, 1, kWriteTimeoutMs);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0 || (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
  ssize_t n;
  do {
    n = send(fd_, report.data(), report.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(report.size());
}

HidReadStatus FdHidLink::Read(std::vector<std::uint8_t>& report, int timeoutMs) {
  pollfd pfd{fd_, POLLIN, 0};
  const int ready = poll(&pfd, 1, timeoutMs);
  if (ready < 0) return errno == EINTR ? HidReadStatus::Timeout : HidReadStatus::Failed;
  if (ready == 0) return HidReadStatus::Timeout;
  if ((pfd.revents & POLLIN) == 0) return HidReadStatus::Failed;  // hang-up or error with nothing left to read

  // One byte more than a report may have, so an oversized one is still read
  // whole (and then cut).
  const std::size_t offset = framing_ == Framing::Hidraw ? 1 : 0;
  report.assign(kInReportSize + 1, 0);
  ssize_t n;
  if (framing_ == Framing::Hidraw) {
    n = read(fd_, report.data() + offset, report.size() - offset);
  } else {
    n = recv(fd_, report.data(), report.size(), MSG_DONTWAIT);
  }
  if (n < 0) {
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? HidReadStatus::Timeout : HidReadStatus::Failed;
  }
  // A datagram socket reads 0 when the peer closed it.
  if (n == 0) return framing_ == Framing::Datagram ? HidReadStatus::Failed : HidReadStatus::Timeout;
  report.resize(std::min(offset + static_cast<std::size_t>(n), kInReportSize));
  return HidReadStatus::Report;
}

}  // namespace nrflash
