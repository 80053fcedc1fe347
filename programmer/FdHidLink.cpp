// SPDX-License-Identifier: MIT
#include "programmer/FdHidLink.h"

#include <fcntl.h>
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

FdHidLink::FdHidLink(int fd, Framing framing) : fd_(fd), framing_(framing) {
  // Without the pipe a read still ends within its timeout, only later.
  if (pipe(wake_) == 0) {
    for (int end : wake_) {
      fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
      fcntl(end, F_SETFD, FD_CLOEXEC);
    }
  } else {
    wake_[0] = wake_[1] = -1;
  }
}

FdHidLink::~FdHidLink() {
  if (fd_ >= 0) close(fd_);
  for (int end : wake_)
    if (end >= 0) close(end);
}

void FdHidLink::Interrupt() {
  if (wake_[1] < 0) return;
  const char c = 1;
  [[maybe_unused]] ssize_t n = write(wake_[1], &c, 1);  // a full pipe wakes as well
}

void FdHidLink::DrainWake() {
  char buf[64];
  while (read(wake_[0], buf, sizeof buf) > 0) {
  }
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
  pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  const int ready = poll(fds, wake_[0] >= 0 ? 2 : 1, timeoutMs);
  if (ready < 0) return errno == EINTR ? HidReadStatus::Timeout : HidReadStatus::Failed;
  if (ready == 0) return HidReadStatus::Timeout;
  const pollfd& pfd = fds[0];
  if (wake_[0] >= 0 && (fds[1].revents & POLLIN) != 0) {
    DrainWake();
    if (pfd.revents == 0) return HidReadStatus::Timeout;
  }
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
