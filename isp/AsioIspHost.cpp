// SPDX-License-Identifier: MIT
#include "isp/AsioIspHost.h"

#include <asio/post.hpp>

namespace nrflash {

// Connects the ISP engine to a serial link, timers, a log and a clock. Received bytes and expired
// timers go into engine_, which calls back through the host's overrides to send, start timers, log
// and report. Reports for a front end pass through Tell to the callbacks in events_.
AsioIspHost::AsioIspHost(asio::io_context& io, SerialLink& link, LogSink& log, IspSettings settings)
    : io_(io),
      link_(link),
      logger_(log, Logger::SystemLocalTime),
      engine_(*this, settings),
      timers_(io, [this](IspTimer timer) { engine_.OnTimer(timer); }) {
  link_.SetReceiver(this);
}

AsioIspHost::~AsioIspHost() {
  // Another receiver may have taken over the link since; clearing it regardless would cut that one
  // off.
  if (link_.Receiver() == this) link_.SetReceiver(nullptr);
}

void AsioIspHost::LinkBytes(std::span<const std::uint8_t> bytes) { engine_.OnBytes(bytes); }

// On the next pass of the loop: the failure may come from inside a send of
// the engine's own.
void AsioIspHost::LinkFailed() {
  // The handler can run after the host is destroyed. It holds only a weak_ptr, since a shared copy
  // would keep alive_ from ever expiring.
  asio::post(io_, [this, alive = std::weak_ptr<char>(alive_)] {
    if (!alive.expired()) engine_.OnLinkFault();
  });
}

bool AsioIspHost::OpenLink(const std::string& port, std::uint32_t baud) { return link_.Open(port, baud); }
void AsioIspHost::CloseLink() { link_.Close(); }
bool AsioIspHost::LinkOpen() const { return link_.IsOpen(); }
bool AsioIspHost::TakeLinkFault() { return link_.TakePortFault(); }
void AsioIspHost::Send(std::span<const std::uint8_t> bytes) { link_.Send(bytes); }
void AsioIspHost::SendKeepingInput(std::span<const std::uint8_t> bytes) { link_.SendKeepingInput(bytes); }
bool AsioIspHost::OutputPending() const { return link_.OutputPending(); }

void AsioIspHost::StartTimer(IspTimer timer, int periodMs, bool repeat) { timers_.Start(timer, periodMs, repeat); }
void AsioIspHost::StopTimer(IspTimer timer) { timers_.Stop(timer); }

std::uint32_t AsioIspHost::NowMs() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_);
  // Wraps to 0 after 2^32 ms, about 49.7 days; unsigned subtraction of two readings still gives
  // the time between them across one wrap.
  return static_cast<std::uint32_t>(ms.count());
}

void AsioIspHost::Log(LogColour colour, const Text& message) { logger_.Line(message, colour); }

namespace {
template <typename F, typename... A>
void Tell(const F& f, A&&... args) {
  // Calling an empty std::function throws std::bad_function_call, so a callback left unset is
  // skipped.
  if (f) f(std::forward<A>(args)...);
}
}  // namespace

void AsioIspHost::ClearLog() { Tell(events_.logCleared); }
void AsioIspHost::SetProgressRange(int low, int high) { Tell(events_.progressRange, low, high); }
void AsioIspHost::SetProgress(int position) { Tell(events_.progress, position); }
void AsioIspHost::PhaseProgress(IspPhase phase, int done, int total) { Tell(events_.phaseProgress, phase, done, total); }
void AsioIspHost::BusyChanged(bool busy) { Tell(events_.busyChanged, busy); }
void AsioIspHost::ChipAnswered(bool viaDownloader) { Tell(events_.chipAnswered, viaDownloader); }
void AsioIspHost::UserCancelled() { Tell(events_.userCancelled); }
void AsioIspHost::OperationEnded(const IspResult& result) { Tell(events_.operationEnded, result); }

}  // namespace nrflash
