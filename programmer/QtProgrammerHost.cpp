// SPDX-License-Identifier: MIT
#include "programmer/QtProgrammerHost.h"

#include <QMetaObject>
#include <algorithm>

namespace nrflash {

// Connects ProgrammerEngine to Qt: the engine's requests go out to a reader, timers, the log and
// signals, while reports, failures and timeouts come back as engine calls. Sending starts a reader
// on the current link if none is running, and that reader's callbacks are queued to this object's
// thread, tagged with generation_. Dropping the link raises generation_, so calls queued earlier
// are ignored, and parks the old reader in stopping_ until it has ended.
QtProgrammerHost::QtProgrammerHost(ProgrammerBackend* backend, LogSink& log, Notifier& notifier,
                                   ProgrammerSettings settings, QObject* parent)
    : QObject(parent),
      backend_(backend),
      logger_(log, Logger::SystemLocalTime),
      notifier_(notifier),
      engine_(*this, settings) {
  const std::pair<QTimer*, ProgrammerTimer> timers[] = {{&pauseTimer_, ProgrammerTimer::StartPause},
                                                        {&replyTimer_, ProgrammerTimer::Reply}};
  for (auto [timer, id] : timers) {
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    // id is captured by value because the loop variable is gone by the time the timer fires.
    connect(timer, &QTimer::timeout, this, [this, id = id] { engine_.OnTimer(id); });
  }
}

QtProgrammerHost::~QtProgrammerHost() {
  // Readers are joined before the QObject goes; what they posted dies with it.
  reader_.reset();
  stopping_.clear();
}

// ------------------------------------------------------------------ link

ProgrammerSearch QtProgrammerHost::FindProgrammer() {
  // The programmer being read already stays: a second handle would split
  // its reports between two readers.
  if (link_ && ReaderRunning()) return ProgrammerSearch{true, 0};
  DropLink();
  if (backend_ == nullptr) return {};
  OpenedProgrammer opened = backend_->FindProgrammer();
  link_ = std::move(opened.link);
  // Without a link nothing can be sent, so a search that returns none counts as not found.
  if (!link_) opened.search.found = false;
  return opened.search;
}

// The link's thread writes; this only hands the report over, so the UI
// thread never waits on the device. A write that fails comes back through
// the thread's writeFailed.
bool QtProgrammerHost::SendOutReport(const OutReport& report) {
  if (!link_) return false;
  StartReader();
  // StartReader returns nothing, so its outcome is checked here; true means handed over, not yet
  // written.
  if (!reader_ || !reader_->Running()) return false;
  reader_->Send(report);
  return true;
}

void QtProgrammerHost::StartReader() {
  if (ReaderRunning() || !link_) return;
  reader_.reset();  // one that ended by itself: already done
  ReapStoppedReaders();
  // Copied so the callbacks keep the number of their own link: a reader started at 3 has its
  // reports ignored once DropLink makes it 4.
  const unsigned generation = generation_;
  ProgrammerReader::Callbacks callbacks;
  callbacks.report = [this, generation](std::vector<std::uint8_t> report) {
    QMetaObject::invokeMethod(
        this,
        [this, generation, report = std::move(report)] {
          if (generation == generation_) engine_.OnInputReport(report);
        },
        Qt::QueuedConnection);
  };
  // A failed read or write: the link is gone; the engine hears which.
  auto lost = [this, generation](void (ProgrammerEngine::*tell)()) {
    QMetaObject::invokeMethod(
        this,
        [this, generation, tell] {
          // If a read and a write both fail, the first one handled raises generation_, so the
          // engine hears of only one.
          if (generation != generation_) return;
          // Dropped before the engine is told, so a search or send made from its handler cannot
          // pick up the dead link.
          DropLink();
          (engine_.*tell)();
          emit linkLost();
        },
        Qt::QueuedConnection);
  };
  callbacks.failed = [lost] { lost(&ProgrammerEngine::OnLinkFailed); };
  callbacks.writeFailed = [lost] { lost(&ProgrammerEngine::OnWriteFailed); };
  reader_ = std::make_unique<ProgrammerReader>(link_, std::move(callbacks));
}

void QtProgrammerHost::DropLink() {
  ++generation_;
  if (reader_) {
    // Only asks the reader to stop; destroying it here would join its thread and could hold up the
    // UI thread during a read.
    reader_->RequestStop();
    stopping_.push_back(std::move(reader_));
  }
  link_.reset();
  ReapStoppedReaders();
}

void QtProgrammerHost::ReapStoppedReaders() {
  // Erasing destroys the reader, so those still running are kept for a later call.
  std::erase_if(stopping_, [](const std::unique_ptr<ProgrammerReader>& r) { return !r->Running(); });
}

void QtProgrammerHost::ProgrammerArrived() { Log(LogColour::Normal, NR_TRANSLATE_NOOP("nrflash", "--> 烧录器连接成功...")); }

void QtProgrammerHost::ProgrammerRemoved() {
  Log(LogColour::Red, NR_TRANSLATE_NOOP("nrflash", "--> 烧录器断开连接..."));
  // As in a link failure, the link goes before the engine is told, but linkLost is not emitted
  // here.
  DropLink();
  engine_.OnLinkFailed();
}

// ---------------------------------------------------------------- timers

QTimer& QtProgrammerHost::TimerFor(ProgrammerTimer timer) {
  return timer == ProgrammerTimer::StartPause ? pauseTimer_ : replyTimer_;
}

// Starting a timer that is already running restarts it with the new interval.
void QtProgrammerHost::StartTimer(ProgrammerTimer timer, int ms) { TimerFor(timer).start(ms); }
void QtProgrammerHost::StopTimer(ProgrammerTimer timer) { TimerFor(timer).stop(); }

// ---------------------------------------------------------------- window

void QtProgrammerHost::Log(LogColour colour, const Text& message) { logger_.Line(message, colour); }
void QtProgrammerHost::ClearLog() { emit logCleared(); }
void QtProgrammerHost::ShowMessage(const Text& text) { notifier_.ShowMessage(text); }
void QtProgrammerHost::SetProgressRange(int low, int high) { emit progressRangeChanged(low, high); }
void QtProgrammerHost::SetProgress(int position) { emit progressChanged(position); }
void QtProgrammerHost::ShowDownloading(bool downloading) { emit downloadingChanged(downloading); }
void QtProgrammerHost::OperationEnded(const ProgrammerResult& result) { emit operationEnded(result); }

}  // namespace nrflash
