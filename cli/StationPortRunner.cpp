// SPDX-License-Identifier: MIT
#include "cli/StationPortRunner.h"

#include "cli/CliLanguage.h"

namespace nrflash::cli {

StationPortRunner::StationPortRunner(std::size_t index, const QString& path, IspJob job, IspSettings isp,
                                     StationPortSettings station, StationCallbacks callbacks)
    : index_(index), job_(std::move(job)), callbacks_(std::move(callbacks)), link_(notifier_), port_(*this, station) {
  sink_.runner = this;
  host_ = std::make_unique<QtIspHost>(link_, sink_, isp);
  job_.port = path.toStdString();
  QObject::connect(host_.get(), &QtIspHost::chipAnswered, host_.get(),
                   [this](bool viaDownloader) { port_.OnHandshakeAnswered(viaDownloader); });
  QObject::connect(host_.get(), &QtIspHost::operationEnded, host_.get(),
                   [this](const IspResult& result) { port_.OnOperationEnded(result.outcome, result.failure.str()); });
  QObject::connect(host_.get(), &QtIspHost::progressRangeChanged, host_.get(), [this](int low, int high) {
    progressLow_ = low;
    progressHigh_ = high;
    if (callbacks_.progress) callbacks_.progress(index_, low, high, low);
  });
  QObject::connect(host_.get(), &QtIspHost::progressChanged, host_.get(), [this](int position) {
    if (callbacks_.progress) callbacks_.progress(index_, progressLow_, progressHigh_, position);
  });
  QObject::connect(host_.get(), &QtIspHost::phaseProgress, host_.get(), [this](IspPhase phase, int done, int total) {
    if (callbacks_.phaseProgress) callbacks_.phaseProgress(index_, phase, done, total);
  });
  retry_.setSingleShot(true);
  QObject::connect(&retry_, &QTimer::timeout, host_.get(), [this] { port_.OnRetryTimer(); });
  starter_.setSingleShot(true);
  QObject::connect(&starter_, &QTimer::timeout, host_.get(), [this] {
    if (startVerify_) {
      host_->engine().StartIspVerify(job_);
    } else {
      host_->engine().StartIspProgram(job_);
    }
  });
}

StationPortRunner::~StationPortRunner() {
  starter_.stop();
  retry_.stop();
}

namespace {

// A link that closes in the background says so; one that closes at once
// (draining on close) never is.
template <typename Link>
bool StillClosing(const Link& link) {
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
  startVerify_ = verify;
  starter_.start(0);
}

void StationPortRunner::StartProgram() { StartQueued(false); }
void StationPortRunner::StartVerify() { StartQueued(true); }

void StationPortRunner::CancelOperation() {
  if (starter_.isActive()) {
    // Not started yet: nothing to cancel in the engine.
    starter_.stop();
    QTimer::singleShot(0, host_.get(), [this] { port_.OnOperationEnded(IspOutcome::Cancelled); });
    return;
  }
  host_->engine().CancelIspOperation();
}

void StationPortRunner::StartRetryTimer(int ms) { retry_.start(ms); }
void StationPortRunner::StopRetryTimer() { retry_.stop(); }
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
  if (!detail.empty() && !why.empty() && !link_.PortOpen()) {
    callbacks_.stateChanged(index_, state, std::string(detail) + " (" + why + ")");
    return;
  }
  callbacks_.stateChanged(index_, state, detail);
}

}  // namespace nrflash::cli
