// SPDX-License-Identifier: MIT
#include "programmer/AsioProgrammerHost.h"

#include <algorithm>
#include <asio/post.hpp>

namespace nrflash {
namespace {

template <typename F, typename... A>
void Tell(const F& f, A&&... args) {
  if (f) f(std::forward<A>(args)...);
}

}  // namespace

AsioProgrammerHost::AsioProgrammerHost(asio::io_context& io, ProgrammerBackend* backend, LogSink& log,
                                       Notifier& notifier, ProgrammerSettings settings)
    : io_(io),
      backend_(backend),
      logger_(log, Logger::SystemLocalTime),
      notifier_(notifier),
      engine_(*this, settings),
      timers_(io, [this](ProgrammerTimer timer) { engine_.OnTimer(timer); }) {}

AsioProgrammerHost::~AsioProgrammerHost() {
  // Readers are joined first; what they posted finds the token gone.
  reader_.reset();
  stopping_.clear();
}

ProgrammerSearch AsioProgrammerHost::FindProgrammer() {
  // The programmer being read already stays: a second handle would split
  // its reports between two readers.
  if (link_ && ReaderRunning()) return ProgrammerSearch{true, 0};
  DropLink();
  if (backend_ == nullptr) return {};
  OpenedProgrammer opened = backend_->FindProgrammer();
  link_ = std::move(opened.link);
  if (!link_) opened.search.found = false;
  return opened.search;
}

// The link's thread writes; this only hands the report over. A write that
// fails comes back through the thread's writeFailed.
bool AsioProgrammerHost::SendOutReport(const OutReport& report) {
  if (!link_) return false;
  StartReader();
  if (!reader_ || !reader_->Running()) return false;
  reader_->Send(report);
  return true;
}

void AsioProgrammerHost::StartReader() {
  if (ReaderRunning() || !link_) return;
  reader_.reset();  // one that ended by itself: already done
  ReapStoppedReaders();
  const unsigned generation = generation_;
  const std::weak_ptr<char> alive = alive_;
  ProgrammerReader::Callbacks callbacks;
  // Called on the reader's thread: only posts. The io_context outlives the
  // host, and the host joins its readers before it goes.
  callbacks.report = [this, generation, alive](std::vector<std::uint8_t> report) {
    asio::post(io_, [this, generation, alive, report = std::move(report)] {
      if (!alive.expired() && generation == generation_) engine_.OnInputReport(report);
    });
  };
  auto lost = [this, generation, alive](void (ProgrammerEngine::*tell)()) {
    asio::post(io_, [this, generation, alive, tell] {
      if (alive.expired() || generation != generation_) return;
      DropLink();
      (engine_.*tell)();
      Tell(events_.linkLost);
    });
  };
  callbacks.failed = [lost] { lost(&ProgrammerEngine::OnLinkFailed); };
  callbacks.writeFailed = [lost] { lost(&ProgrammerEngine::OnWriteFailed); };
  reader_ = std::make_unique<ProgrammerReader>(link_, std::move(callbacks));
}

void AsioProgrammerHost::DropLink() {
  ++generation_;
  if (reader_) {
    reader_->RequestStop();
    stopping_.push_back(std::move(reader_));
  }
  link_.reset();
  ReapStoppedReaders();
}

void AsioProgrammerHost::ReapStoppedReaders() {
  std::erase_if(stopping_, [](const std::unique_ptr<ProgrammerReader>& r) { return !r->Running(); });
}

void AsioProgrammerHost::ProgrammerArrived() {
  Log(LogColour::Normal, NR_TRANSLATE_NOOP("nrflash", "--> 烧录器连接成功..."));
}

void AsioProgrammerHost::ProgrammerRemoved() {
  Log(LogColour::Red, NR_TRANSLATE_NOOP("nrflash", "--> 烧录器断开连接..."));
  DropLink();
  engine_.OnLinkFailed();
}

void AsioProgrammerHost::StartTimer(ProgrammerTimer timer, int ms) { timers_.Start(timer, ms, false); }
void AsioProgrammerHost::StopTimer(ProgrammerTimer timer) { timers_.Stop(timer); }

void AsioProgrammerHost::Log(LogColour colour, const Text& message) { logger_.Line(message, colour); }
void AsioProgrammerHost::ClearLog() { Tell(events_.logCleared); }
void AsioProgrammerHost::ShowMessage(const Text& text) { notifier_.ShowMessage(text); }
void AsioProgrammerHost::SetProgressRange(int low, int high) { Tell(events_.progressRange, low, high); }
void AsioProgrammerHost::SetProgress(int position) { Tell(events_.progress, position); }
void AsioProgrammerHost::ShowDownloading(bool downloading) { Tell(events_.downloadingChanged, downloading); }
void AsioProgrammerHost::OperationEnded(const ProgrammerResult& result) { Tell(events_.operationEnded, result); }

}  // namespace nrflash
