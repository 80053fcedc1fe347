// SPDX-License-Identifier: MIT
#include "cli/StationPortRunner.h"

#include "cli/CliLanguage.h"

namespace nrflash::cli {

// Runs one serial port of the station by joining the sequence in port_ to the ISP engine behind
// host_. The port asks for operations through the StationPortHost methods, which queue them on
// starter_, and the engine's events come back through the lambdas set here, on to the port and the
// caller's callbacks. Zero-delay timers put starts, refusals and early cancels on a later pass of
// the loop, so that none of them re-enters the engine or the port from inside its own call.
StationPortRunner::StationPortRunner(asio::io_context& io, std::size_t index, const std::string& path, IspJob job,
                                     IspSettings isp, StationPortSettings station, StationCallbacks callbacks)
    : index_(index),
      job_(std::move(job)),
      callbacks_(std::move(callbacks)),
      io_(io),
      link_(io, notifier_),
      port_(*this, station),
      retry_(io, [this] { port_.OnRetryTimer(); }),
      starter_(io,
               [this] {
                 if (startVerify_) {
                   // The chip just written is verified against its own image.
                   IspJob job = job_;
                   // A copy is changed, so job_ keeps the station's image for the next chip; the
                   // checksum has to move together with the image.
                   if (chipImage_) {
                     job.image = chipImage_;
                     job.ImageChecksum = chipImage_->ImageChecksum;
                   }
                   host_->engine().StartIspVerify(std::move(job));
                 } else {
                   // The last chip's own image must not survive into this one, or a later verify
                   // would compare against the wrong data.
                   chipImage_.reset();
                   host_->engine().StartIspProgram(job_);
                 }
               }),
      cancelled_(io, [this] { port_.OnOperationEnded(IspOutcome::Cancelled); }),
      refused_(io, [this] {
        // The operation may have ended by itself before this pass of the loop.
        if (host_->engine().Running()) host_->engine().CancelIspOperation();
      }) {
  // AppendLine follows this pointer without a null check, so it is set before the host receives
  // the sink.
  sink_.runner = this;
  host_ = std::make_unique<AsioIspHost>(io_, link_, sink_, isp);
  job_.port = path;
  AsioIspHost::Events& events = host_->events();
  events.chipAnswered = [this](bool viaDownloader) {
    port_.OnHandshakeAnswered(viaDownloader);
    if (!callbacks_.chipAnswered) return;
    ChipImage own = callbacks_.chipAnswered(index_);
    // A null image without an error is accepted and leaves the station's image in use. An error,
    // or an image that UseImage turns down, falls through to the refusal.
    if (own.error.empty() && (!own.image || host_->engine().UseImage(own.image))) {
      chipImage_ = own.image;
      return;
    }
    // Not from inside the engine's own call; no image block goes out before.
    refused_.Start(0);
  };
  events.operationEnded = [this](const IspResult& result) {
    port_.OnOperationEnded(result.outcome, result.failure.str());
  };
  events.progressRange = [this](int low, int high) {
    // Later progress events carry a position alone, so the range is kept to be sent along with
    // each of them.
    progressLow_ = low;
    progressHigh_ = high;
    if (callbacks_.progress) callbacks_.progress(index_, low, high, low);
  };
  events.progress = [this](int position) {
    if (callbacks_.progress) callbacks_.progress(index_, progressLow_, progressHigh_, position);
  };
  events.phaseProgress = [this](IspPhase phase, int done, int total) {
    if (callbacks_.phaseProgress) callbacks_.phaseProgress(index_, phase, done, total);
  };
}

StationPortRunner::~StationPortRunner() {
  // The timer callbacks reach port_ and host_ through this, so none may stay armed once the runner
  // goes away.
  starter_.Stop();
  retry_.Stop();
  cancelled_.Stop();
  refused_.Stop();
}

namespace {

// A link that closes in the background says so; one that closes at once
// (draining on close) never is.
template <typename Link>
bool StillClosing(const Link& link) {
  // Chosen at compile time, so a link type without Closing() still builds.
  if constexpr (requires { link.Closing(); }) {
    return link.Closing();
  } else {
    return false;
  }
}

}  // namespace

bool StationPortRunner::LinkClosing() const { return StillClosing(link_); }

void StationPortRunner::Sink::AppendLine(const LogEntry& entry) {
  if (runner->callbacks_.logLine) runner->callbacks_.logLine(runner->index_, entry);
}

void StationPortRunner::StartQueued(bool verify) {
  // Read when starter_ fires, not here.
  startVerify_ = verify;
  starter_.Start(0);
}

void StationPortRunner::StartProgram() { StartQueued(false); }
void StationPortRunner::StartVerify() { StartQueued(true); }

void StationPortRunner::CancelOperation() {
  if (starter_.Active()) {
    // Not started yet: nothing to cancel in the engine.
    starter_.Stop();
    // The engine never ran and will report no end, so this timer gives the port its Cancelled
    // outcome instead.
    cancelled_.Start(0);
    return;
  }
  host_->engine().CancelIspOperation();
}

void StationPortRunner::StartRetryTimer(int ms) { retry_.Start(ms); }
void StationPortRunner::StopRetryTimer() { retry_.Stop(); }
std::uint32_t StationPortRunner::NowMs() { return host_->NowMs(); }

void StationPortRunner::ChipDone(const ChipResult& result) {
  if (callbacks_.chipDone) callbacks_.chipDone(index_, result);
}

std::string StationPortRunner::OpenFailureText() const {
  const auto& failure = link_.LastOpenFailure();
  return failure ? Shown(failure->Detail()) : std::string();
}

void StationPortRunner::StateChanged(StationPortState state, std::string_view detail) {
  if (!callbacks_.stateChanged) return;
  // A port that could not be opened says which node and why.
  const std::string why = OpenFailureText();
  // With detail "no port" and reason "x: busy", the callback gets "no port (x: busy)". An open
  // link or an empty detail leaves the text as it came.
  if (!detail.empty() && !why.empty() && !link_.IsOpen()) {
    callbacks_.stateChanged(index_, state, std::string(detail) + " (" + why + ")");
    return;
  }
  callbacks_.stateChanged(index_, state, detail);
}

}  // namespace nrflash::cli
