// SPDX-License-Identifier: MIT
// Runs the programmer engine on the UI thread: the programmer found through
// a backend (USB, socket or simulated), its reader thread, QTimers, the log
// and message boxes. The window connects to its signals for
// the progress bar, the panel's buttons and the end of a download.
//
// The link's thread (ProgrammerReader) reads and writes; its reports and
// its failures are posted to this object, so the engine only ever runs on
// the thread this object lives on, and that thread never waits on the
// device.
#pragma once

#include <QObject>
#include <QTimer>
#include <memory>
#include <vector>

#include "core/Notifier.h"
#include "programmer/HidLink.h"
#include "programmer/ProgrammerEngine.h"
#include "programmer/ProgrammerReader.h"

namespace nrflash {

class QtProgrammerHost : public QObject, public ProgrammerHost {
  Q_OBJECT

 public:
  QtProgrammerHost(ProgrammerBackend* backend, LogSink& log, Notifier& notifier, ProgrammerSettings settings = {},
                   QObject* parent = nullptr);
  ~QtProgrammerHost() override;

  ProgrammerEngine& engine() { return engine_; }
  void setBackend(ProgrammerBackend* backend) { backend_ = backend; }
  // A reader is running on an open programmer.
  bool ReaderRunning() const { return reader_ && reader_->Running(); }
  // Output reports handed over and not yet written.
  std::size_t PendingWrites() const { return reader_ ? reader_->Pending() : 0; }

  // Device arrival and removal (the device monitor calls these).
  void ProgrammerArrived();
  // The programmer was unplugged: the reader ends, a running download ends.
  void ProgrammerRemoved();

  // ProgrammerHost
  ProgrammerSearch FindProgrammer() override;
  bool SendOutReport(const OutReport& report) override;
  void StartReader() override;
  void StartTimer(ProgrammerTimer timer, int ms) override;
  void StopTimer(ProgrammerTimer timer) override;
  void Log(LogColour colour, const Text& message) override;
  void ClearLog() override;
  void ShowMessage(const Text& text) override;
  void SetProgressRange(int low, int high) override;
  void SetProgress(int position) override;
  void ShowDownloading(bool downloading) override;
  void OperationEnded(const ProgrammerResult& result) override;

 signals:
  void logCleared();
  void progressRangeChanged(int low, int high);
  void progressChanged(int position);
  void downloadingChanged(bool downloading);
  void operationEnded(const nrflash::ProgrammerResult& result);
  // The link's thread ended on a failed read or write: the programmer went
  // away.
  void linkLost();

 private:
  void DropLink();
  void ReapStoppedReaders();
  QTimer& TimerFor(ProgrammerTimer timer);

  ProgrammerBackend* backend_;
  Logger logger_;
  Notifier& notifier_;
  ProgrammerEngine engine_;
  std::shared_ptr<HidLink> link_;
  std::unique_ptr<ProgrammerReader> reader_;
  // Readers told to stop that may still be inside their last read.
  std::vector<std::unique_ptr<ProgrammerReader>> stopping_;
  // Bumped whenever the link is dropped, so that what an old reader posted
  // is not taken for the new link's.
  unsigned generation_ = 0;
  QTimer pauseTimer_;
  QTimer replyTimer_;
};

}  // namespace nrflash
