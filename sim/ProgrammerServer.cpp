// SPDX-License-Identifier: MIT
#include "sim/ProgrammerServer.h"

#include <poll.h>
#include <sys/prctl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>

namespace nrflash::sim {
namespace {

// Runs a ProgrammerPeer on a worker thread and carries its reports over a socket. Listen and Start
// build the server and launch Run; Attach, TriggerBurnCycle and Unplug only leave a request under
// mutex_ and wake the loop through an eventfd, so the connection and the report queue belong to
// the thread alone. Each pass takes requests and burn timers, sends what is due, sleeps in ppoll
// until the next due time, then receives or accepts. The peer is used under mutex_ because State
// copies from it on other threads.
std::string Why(const std::string& what) { return what + ": " + std::strerror(errno); }

// Longest nap between checks of the stop flag; Stop() also wakes the thread.
constexpr SimMicros kMaxWaitUs = 200'000;

// Non-blocking, so neither the write in Wake nor the read in Run can stall. Several writes add up
// in the counter and a single read clears them.
int MakeWakeFd() { return eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

}  // namespace

std::unique_ptr<ProgrammerServer> ProgrammerServer::Listen(ProgrammerSimOptions options, const std::string& path,
                                                           std::string* error) {
  auto fail = [error](std::string why) -> std::unique_ptr<ProgrammerServer> {
    if (error != nullptr) *error = std::move(why);
    return nullptr;
  };
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The closing zero needs room too, so a path exactly as long as sun_path is refused.
  if (path.empty() || path.size() >= sizeof address.sun_path) return fail("socket path too long: " + path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

  struct stat st {};
  // lstat does not follow links, so a symbolic link is refused even if it leads to a socket. A
  // leftover socket has to go first because bind fails on a name that exists.
  if (lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) return fail(path + " exists and is not a socket");
    unlink(path.c_str());  // left by an earlier run
  }
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(Why("socket"));
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0) {
    // The text is built before close, which may change errno.
    std::string why = Why(path);
    close(fd);
    return fail(why);
  }
  const int wake = MakeWakeFd();
  if (wake < 0) {
    close(fd);
    // bind has created the socket file, so it is removed along with the descriptor.
    unlink(path.c_str());
    return fail(Why("eventfd"));
  }
  std::unique_ptr<ProgrammerServer> s(new ProgrammerServer(std::move(options), fd, wake, path));
  // The thread starts once the constructor is done, so Run finds every member set. The raw pointer
  // stays valid because the destructor joins the thread.
  s->thread_ = std::thread([raw = s.get()] { raw->Run(); });
  return s;
}

std::unique_ptr<ProgrammerServer> ProgrammerServer::Start(ProgrammerSimOptions options, std::string* error) {
  const int wake = MakeWakeFd();
  if (wake < 0) {
    if (error != nullptr) *error = Why("eventfd");
    return nullptr;
  }
  // ppoll skips negative descriptors, so -1 lets Run work without a listening socket.
  std::unique_ptr<ProgrammerServer> s(new ProgrammerServer(std::move(options), -1, wake, {}));
  s->thread_ = std::thread([raw = s.get()] { raw->Run(); });
  return s;
}

ProgrammerServer::ProgrammerServer(ProgrammerSimOptions options, int listenFd, int wakeFd, std::string path)
    : peer_(std::move(options)), listenFd_(listenFd), wakeFd_(wakeFd), path_(std::move(path)) {}

ProgrammerServer::~ProgrammerServer() {
  Stop();
  std::lock_guard lock(mutex_);
  // A descriptor attached too late for Run to pick up still belongs to the server.
  if (pendingFd_ >= 0) close(pendingFd_);
  pendingFd_ = -1;
}

void ProgrammerServer::Stop() {
  // stop_ is set before the wake-up, so the woken thread sees it, and the join comes before the
  // closes, so no descriptor disappears while it is polled. Setting them to -1 makes a second
  // call, such as the destructor's, do nothing more.
  stop_ = true;
  Wake();
  if (thread_.joinable()) thread_.join();
  if (listenFd_ >= 0) {
    close(listenFd_);
    listenFd_ = -1;
    unlink(path_.c_str());
  }
  if (wakeFd_ >= 0) {
    close(wakeFd_);
    wakeFd_ = -1;
  }
}

void ProgrammerServer::Wake() {
  const std::uint64_t one = 1;
  if (wakeFd_ >= 0 && write(wakeFd_, &one, sizeof one) < 0) {
    // The thread still looks at its requests within kMaxWaitUs.
  }
}

void ProgrammerServer::Attach(int fd) {
  {
    std::lock_guard lock(mutex_);
    // If two descriptors arrive before the thread looks, only the later one is served.
    if (pendingFd_ >= 0) close(pendingFd_);
    pendingFd_ = fd;
  }
  Wake();
}

void ProgrammerServer::TriggerBurnCycle() {
  {
    std::lock_guard lock(mutex_);
    // A flag and not a count: calls made before the thread looks merge into one cycle.
    burnRequested_ = true;
  }
  Wake();
}

void ProgrammerServer::Unplug() {
  {
    std::lock_guard lock(mutex_);
    unplugRequested_ = true;
  }
  Wake();
}

ProgrammerPeerState ProgrammerServer::State() const {
  std::lock_guard lock(mutex_);
  return peer_.State();
}

void ProgrammerServer::Run() {
  // Reports are due to the millisecond; the default 50 us of timer slack
  // would make every wake-up late.
  prctl(PR_SET_TIMERSLACK, 1000UL);
  const auto start = std::chrono::steady_clock::now();
  // The peer's time is microseconds since this thread started, on a clock that does not jump when
  // the system time is set.
  auto now = [&] {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
  };
  int conn = -1;
  std::deque<Transmission> queue;  // due times never decrease
  std::vector<std::uint8_t> buffer(1024);

  auto closeConnection = [&] {
    if (conn >= 0) close(conn);
    conn = -1;
    connected_ = false;
    // Without this, the next tool would receive answers meant for the previous one.
    queue.clear();
  };
  auto take = [&](ProgrammerPeer::Actions&& actions) {
    if (actions.unplug) {
      closeConnection();
      return;
    }
    for (Transmission& t : actions.reports) queue.push_back(std::move(t));
  };
  auto serve = [&](int fd) {
    closeConnection();
    conn = fd;
    connected_ = true;
  };

  while (!stop_) {
    {
      std::lock_guard lock(mutex_);
      // Because of this order, an unplug left together with a new descriptor closes that new
      // connection, and reports of a requested burn are queued after any clearing.
      if (pendingFd_ >= 0) {
        serve(pendingFd_);
        pendingFd_ = -1;
      }
      if (unplugRequested_) {
        unplugRequested_ = false;
        closeConnection();
      }
      if (burnRequested_) {
        burnRequested_ = false;
        take(peer_.BurnCycle(now()));
      }
      take(peer_.Tick(now()));
    }

    // Reports that are due go out now; with nobody connected they are lost.
    bool blocked = false;
    while (!queue.empty() && queue.front().dueAt <= now()) {
      if (conn < 0) {
        queue.pop_front();
        continue;
      }
      const std::vector<std::uint8_t>& r = queue.front().bytes;
      // A tool that does not read must not stall the thread, and one that has gone must give an
      // error here and not a SIGPIPE that ends the process.
      const ssize_t n = send(conn, r.data(), r.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n >= 0) {
        queue.pop_front();
      } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
        blocked = true;
        break;
      } else if (errno != EINTR) {
        // This empties the queue and so ends the loop; after EINTR the same report is tried again.
        closeConnection();
      }
    }

    SimMicros wait = kMaxWaitUs;
    const SimMicros t = now();
    // A blocked report is already due and would cut the wait to 0, making the loop spin; POLLOUT
    // ends the sleep instead.
    if (!blocked && !queue.empty()) wait = std::min(wait, queue.front().dueAt - t);
    {
      std::lock_guard lock(mutex_);
      if (const auto wake = peer_.NextWakeUp()) wait = std::min(wait, *wake - t);
    }
    // A due time already past gives a negative difference, which ppoll rejects.
    wait = std::max<SimMicros>(wait, 0);

    pollfd pfd[3] = {{wakeFd_, POLLIN, 0},
                     {conn, static_cast<short>(POLLIN | (blocked ? POLLOUT : 0)), 0},
                     {listenFd_, POLLIN, 0}};
    // 150250 us becomes 0 s and 150250000 ns.
    const timespec ts{static_cast<time_t>(wait / 1'000'000), static_cast<long>(wait % 1'000'000) * 1000};
    if (ppoll(pfd, 3, &ts, nullptr) < 0 && errno != EINTR) break;

    if ((pfd[0].revents & POLLIN) != 0) {
      std::uint64_t count;
      if (read(wakeFd_, &count, sizeof count) < 0) {
        // Nothing was pending; the requests are looked at anyway.
      }
    }
    if (conn >= 0 && (pfd[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      // One recv returns at most one datagram, which is why Receive can insist on an exact size.
      // Hang-ups and errors come here as well, so that recv tells which it was.
      const ssize_t n = recv(conn, buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (n > 0) {
        std::lock_guard lock(mutex_);
        take(peer_.Receive(std::span(buffer.data(), static_cast<std::size_t>(n)), now()));
      } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        closeConnection();  // the tool closed its end
      }
    }
    if (listenFd_ >= 0 && (pfd[2].revents & POLLIN) != 0) {
      const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) serve(fd);
    }
  }
  closeConnection();
}

}  // namespace nrflash::sim
