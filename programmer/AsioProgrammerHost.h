// SPDX-License-Identifier: MIT
// Runs the programmer engine on an asio io_context, without Qt
// (nrflash-cli): the programmer found through a backend (USB, socket or
// simulated), its reader thread, steady timers, the log and message boxes.
// What the window would show goes to the callbacks in Events; any left
// empty is not wanted.
//
// The link's thread (ProgrammerReader) reads and writes; its reports and
// its failures are posted to the io_context, so the engine only ever runs
// on the thread running that context, and that thread never waits on the
// device.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/Notifier.h"
#include "programmer/HidLink.h"
#include "programmer/ProgrammerEngine.h"
#include "programmer/ProgrammerReader.h"
#include "serial/AsioTimerSet.h"

namespace nrflash {

class AsioProgrammerHost final : public ProgrammerHost {
 public:
  struct Events {
    std::function<void()> logCleared;
    std::function<void(int low, int high)> progressRange;
    std::function<void(int position)> progress;
    std::function<void(bool downloading)> downloadingChanged;
    std::function<void(const ProgrammerResult& result)> operationEnded;
    // The link's thread ended on a failed read or write: the programmer went away.
    std::function<void()> linkLost;
  };

  AsioProgrammerHost(asio::io_context& io, ProgrammerBackend* backend, LogSink& log, Notifier& notifier,
                     ProgrammerSettings settings = {});
  // Joins the reader threads; what they posted is dropped.
  ~AsioProgrammerHost() override;
  AsioProgrammerHost(const AsioProgrammerHost&) = delete;
  AsioProgrammerHost& operator=(const AsioProgrammerHost&) = delete;

  ProgrammerEngine& engine() { return engine_; }
  Events& events() { return events_; }
  void setBackend(ProgrammerBackend* backend) { backend_ = backend; }
  bool ReaderRunning() const { return reader_ && reader_->Running(); }
  std::size_t PendingWrites() const { return reader_ ? reader_->Pending() : 0; }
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

 private:
  void DropLink();
  void ReapStoppedReaders();

  asio::io_context& io_;
  ProgrammerBackend* backend_;
  Logger logger_;
  Notifier& notifier_;
  ProgrammerEngine engine_;
  Events events_;
  AsioTimerSet<ProgrammerTimer> timers_;
  std::shared_ptr<HidLink> link_;
  std::unique_ptr<ProgrammerReader> reader_;
  std::vector<std::unique_ptr<ProgrammerReader>> stopping_;
  // Bumped whenever the link is dropped, so that what an old reader posted
  // is not taken for the new link's. Read on the loop's thread only.
  unsigned generation_ = 0;
  // What the reader threads posted is dropped once the host is gone. The
  // token lives on the loop's thread; posted handlers hold a weak copy.
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace nrflash
