// SPDX-License-Identifier: MIT
#include "sim/PtyPeer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>

#include "sim/AdapterLatency.h"
#include "sim/ChipPeer.h"
#include "sim/DownloaderPeer.h"
#include "sim/LinePacer.h"
#include "sim/LineRate.h"
#include "sim/PtyLineRate.h"
#include "sim/TouchBoardPeer.h"

namespace nrflash::sim {

// Puts a simulated serial device behind a pseudo-terminal that a tool opens like a port. The Start
// functions build the peer and prepare the pty, then Run does the line's input and output on its
// own thread. Bytes read from the master go to the peer one at a time with their arrival times;
// its answers wait in a queue until due, are altered to suit the line's rate, may pass through an
// adapter delay, and are then written. mutex_ covers the peer and the line counters, which the
// getters read from other threads. Stop wakes the thread and joins it.
struct PtyPeer::Fds {
  int master = -1;
  int slave = -1;  // held open so the master never sees the last close
  int wake = -1;   // eventfd that Stop() writes

  ~Fds() {
    CloseLine();
    if (wake >= 0) close(wake);
  }
  void CloseLine() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
    master = slave = -1;
  }
};

namespace {

std::string Why(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

std::string SlaveName(int master) {
  std::vector<char> name(64);
  while (ptsname_r(master, name.data(), name.size()) == ERANGE) name.resize(name.size() * 2);
  // The buffer starts as zeros, so a failed lookup reads as an empty name, which Start reports as
  // an error.
  return std::string(name.data());
}

// Created as Run begins, it gives the peer, the pacer and the adapter one common time origin.
struct Clock {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  SimMicros Now() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
  }
};

// Longest nap between checks of the stop flag; Stop() also wakes the thread.
constexpr SimMicros kMaxWaitUs = 200'000;

template <typename Options>
PtyLine LineOf(const Options& o) {
  // linePace has no effect while emulateWireTime is off.
  return PtyLine{o.emulateWireTime && o.linePace, o.emulateWireTime, o.adapterLatencyMs};
}

}  // namespace

std::unique_ptr<PtyPeer> PtyPeer::StartChip(ChipSimOptions options, std::string* error) {
  // Read first, because the next line moves the options into the peer.
  const PtyLine line = LineOf(options);
  return Start(std::make_unique<ChipPeer>(std::move(options)), line, error);
}

std::unique_ptr<PtyPeer> PtyPeer::StartDownloader(DownloaderSimOptions options, std::string* error) {
  const PtyLine line = LineOf(options);
  return Start(std::make_unique<DownloaderPeer>(std::move(options)), line, error);
}

std::unique_ptr<PtyPeer> PtyPeer::StartTouchBoard(TouchSimOptions options, std::string* error) {
  const PtyLine line = LineOf(options);
  return Start(std::make_unique<TouchBoardPeer>(std::move(options)), line, error);
}

std::unique_ptr<PtyPeer> PtyPeer::Start(std::unique_ptr<SimPeer> peer, PtyLine line, std::string* error) {
  auto fail = [error](std::string why) -> std::unique_ptr<PtyPeer> {
    if (error != nullptr) *error = std::move(why);
    return nullptr;
  };
  // Each early return below destroys this object, which closes whatever was opened so far.
  auto fds = std::make_unique<Fds>();
  fds->master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fds->master < 0) return fail(Why("posix_openpt"));
  if (grantpt(fds->master) != 0 || unlockpt(fds->master) != 0) return fail(Why("unlockpt"));
  std::string path = SlaveName(fds->master);
  if (path.empty()) return fail(Why("ptsname"));
  fds->slave = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fds->slave < 0) return fail(Why(path.c_str()));
  termios tio{};
  if (tcgetattr(fds->slave, &tio) != 0) return fail(Why("tcgetattr"));
  // Raw from the start: no echo of the tool's bytes, no line editing.
  cfmakeraw(&tio);
  if (tcsetattr(fds->slave, TCSANOW, &tio) != 0) return fail(Why("tcsetattr"));
  // A write to a full pty has to return at once, or Run could not go on serving timers and the
  // stop flag.
  if (fcntl(fds->master, F_SETFL, fcntl(fds->master, F_GETFL) | O_NONBLOCK) != 0) return fail(Why("fcntl"));
  fds->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fds->wake < 0) return fail(Why("eventfd"));

  std::unique_ptr<PtyPeer> p(new PtyPeer(std::move(peer), std::move(fds), std::move(path)));
  // Set before the thread starts, because Run reads it without the lock.
  p->line_ = line;
  p->thread_ = std::thread([raw = p.get()] { raw->Run(); });
  return p;
}

PtyPeer::PtyPeer(std::unique_ptr<SimPeer> peer, std::unique_ptr<Fds> fds, std::string slavePath)
    : peer_(std::move(peer)), fds_(std::move(fds)), slavePath_(std::move(slavePath)) {}

PtyPeer::~PtyPeer() { Stop(); }

void PtyPeer::Stop() {
  // The descriptors are left open for the destructor, so the wake descriptor is still valid in a
  // second call, which then finds no thread to join.
  stop_ = true;
  const std::uint64_t one = 1;
  if (fds_->wake >= 0 && write(fds_->wake, &one, sizeof one) < 0) {
    // The thread still sees stop_ within kMaxWaitUs.
  }
  if (thread_.joinable()) thread_.join();
}

std::vector<std::uint8_t> PtyPeer::Flash() const {
  std::lock_guard lock(mutex_);
  return peer_->Flash();
}

std::vector<std::uint8_t> PtyPeer::StoredImage() const {
  std::lock_guard lock(mutex_);
  return peer_->StoredImage();
}

SimCounters PtyPeer::Counters() const {
  std::lock_guard lock(mutex_);
  SimCounters c = peer_->Counters();
  // Run keeps these three figures, as the peer knows nothing of the pty or the adapter; they are
  // filled into the copy only.
  c.garbledOut = garbledOut_;
  c.adapterHoldSeconds = static_cast<double>(adapterHoldUs_) / 1e6;
  c.lateSeconds = static_cast<double>(lateUs_) / 1e6;
  return c;
}

double PtyPeer::ModelledSeconds() const {
  // Time held in the adapter and lateness of this thread are left out of the sum.
  const SimCounters c = Counters();
  return c.wireSeconds + c.flashSeconds;
}

void PtyPeer::Run() {
  const Clock clock;
  std::deque<Transmission> queue;  // due times never decrease
  std::vector<std::uint8_t> writing;
  std::size_t written = 0;
  bool hangUpPending = false;
  std::vector<std::uint8_t> buffer(4096);
  LinePacer pacer;
  // Nothing of the tool's waited unread when this thread last looked: bytes
  // it sees next came to an idle line, and start crossing when seen.
  bool ptyDrained = true;
  AdapterLatency adapter(static_cast<SimMicros>(line_.adapterLatencyMs) * 1000);
  const bool throughAdapter = line_.adapterLatencyMs > 0;

  auto take = [&](PeerActions&& actions) {
    for (Transmission& t : actions.transmissions) queue.push_back(std::move(t));
    // Once asked for, a hang-up stays pending whatever later actions say, and waits until the last
    // answers are out.
    hangUpPending = hangUpPending || actions.hangUp;
  };

  while (!stop_) {
    // Put due answers on the line, as the line's current rate makes them;
    // through an adapter, once it hands them on.
    auto due = [&] { return !queue.empty() && queue.front().dueAt <= clock.Now(); };
    auto received = [&](const Transmission& t) {
      // The rate is read when the answer is handed on and not when it was made, so a tool that
      // changed its rate in between gets bytes judged by the new one.
      const std::uint32_t lineBaud = PtyLineBaud(fds_->master);
      std::vector<std::uint8_t> bytes = AsReceived(t.bytes, t.baud, lineBaud);
      if (!RatesMatch(t.baud, lineBaud)) {
        std::lock_guard lock(mutex_);
        // Counts the bytes that AsReceived produced, which need not be as many as were sent.
        garbledOut_ += bytes.size();
      }
      return bytes;
    };
    while (true) {
      if (throughAdapter) {
        // Due answers enter the adapter even while an earlier write is unfinished: a slow reader
        // does not stop the wire.
        for (; due(); queue.pop_front()) {
          const Transmission& t = queue.front();
          const SimMicros byteUs = line_.wireTime ? LinePacer::ByteMicros(t.baud) : 0;
          adapter.Arrive(received(t), t.dueAt, byteUs, t.awaited);
        }
        // New bytes are fetched only once the old ones are out, as replacing the buffer earlier
        // would lose its rest. Both sizes are 0 at the start, so the first pass gets through.
        if (written == writing.size()) {
          writing = adapter.Release(clock.Now());
          written = 0;
          std::lock_guard lock(mutex_);
          adapterHoldUs_ = adapter.AwaitedHoldUs();
          lateUs_ = adapter.AwaitedLateUs();
        }
      } else if (written == writing.size() && due()) {
        if (queue.front().awaited) {
          std::lock_guard lock(mutex_);
          // An awaited answer due at 5000 us and picked up at 5300 adds 300.
          lateUs_ += clock.Now() - queue.front().dueAt;
        }
        writing = received(queue.front());
        written = 0;
        queue.pop_front();
      }
      if (written == writing.size()) break;
      const ssize_t n = write(fds_->master, writing.data() + written, writing.size() - written);
      if (n <= 0) break;  // the pty is full until the tool reads
      // If the pty takes 6 of 10 bytes, the next write starts at the seventh.
      written += static_cast<std::size_t>(n);
    }
    if (hangUpPending && queue.empty() && written == writing.size() && adapter.Empty()) {
      // Marked first: whoever sees the line go (the tool, then a test that
      // saw the tool exit) finds the hang-up already recorded.
      hungUpAt_ = std::chrono::steady_clock::now();
      hungUp_ = true;
      fds_->CloseLine();
      return;
    }

    SimMicros wait = kMaxWaitUs;
    const SimMicros now = clock.Now();
    // Without an adapter, a due answer cannot go out behind an unfinished one. Its time would make
    // the wait 0 and the loop spin, so it is ignored and POLLOUT ends the sleep.
    if ((throughAdapter || written == writing.size()) && !queue.empty())
      wait = std::min(wait, queue.front().dueAt - now);
    if (written == writing.size()) {
      if (const auto release = adapter.NextReleaseAt()) wait = std::min(wait, *release - now);
    }
    {
      std::lock_guard lock(mutex_);
      if (const auto wake = peer_->NextWakeUp()) wait = std::min(wait, *wake - now);
    }
    // Paced, the next byte is not looked at before the line could carry it.
    const bool mayRead = !line_.pace || pacer.NextAt() <= now;
    if (!mayRead) wait = std::min(wait, pacer.NextAt() - now);
    wait = std::max<SimMicros>(wait, 0);
    // While the pacer holds reading back, POLLIN is left out, or bytes already waiting would end
    // every sleep at once.
    short events = mayRead ? POLLIN : 0;
    if (written < writing.size()) events |= POLLOUT;
    pollfd pfd[2] = {{fds_->master, events, 0}, {fds_->wake, POLLIN, 0}};
    const timespec ts{static_cast<time_t>(wait / 1'000'000), static_cast<long>(wait % 1'000'000) * 1000};
    if (ppoll(pfd, 2, &ts, nullptr) < 0 && errno != EINTR) break;
    // Called after the sleep, so the line counts as idle up to the wake-up and not just up to when
    // the sleep began.
    if (mayRead && ptyDrained) pacer.IdleUntil(clock.Now());
    if (mayRead && (pfd[0].revents & POLLIN) == 0) ptyDrained = true;

    if (mayRead && (pfd[0].revents & POLLIN) != 0) {
      // The rate the tool's UART has now is the rate these bytes cross at.
      const std::uint32_t lineBaud = PtyLineBaud(fds_->master);
      const SimMicros readAt = clock.Now();
      // The allowance may be 0; then nothing is read and the bytes stay in the pty for a later
      // pass.
      const std::size_t room = line_.pace ? std::min(buffer.size(), pacer.Allowance(readAt, lineBaud)) : buffer.size();
      const ssize_t n = room == 0 ? 0 : read(fds_->master, buffer.data(), room);
      // A read shorter than asked for has emptied the pty. A full one, such as 4096 of 4096, may
      // have left bytes behind, so the line must not be taken for idle next time.
      if (room > 0) ptyDrained = n < static_cast<ssize_t>(room);
      if (n > 0) {
        SimMicros at = readAt;
        SimMicros step = 0;
        if (line_.pace) {
          at = pacer.Take(static_cast<std::size_t>(n), readAt, lineBaud);
          step = lineBaud == 0 ? 0 : LinePacer::ByteMicros(lineBaud);
        }
        std::lock_guard lock(mutex_);
        // Paced bytes are spread over time: starting at 1000 with a step of 87, they arrive at
        // 1000, 1087 and 1174. Unpaced, or when the rate reads as 0, the step is 0 and all of them
        // share one time.
        for (ssize_t i = 0; i < n; ++i, at += step) {
          take(peer_->Receive(buffer[static_cast<std::size_t>(i)], lineBaud, at));
        }
      }
    }
    const std::uint32_t lineBaud = PtyLineBaud(fds_->master);
    std::lock_guard lock(mutex_);
    // Reported on each pass, even when no byte came, so the peer learns of a new rate from a
    // silent tool after at most about one kMaxWaitUs. It comes before Tick so that Tick works with
    // the current rate.
    peer_->LineRate(lineBaud, clock.Now());
    take(peer_->Tick(clock.Now()));
  }
}

}  // namespace nrflash::sim
