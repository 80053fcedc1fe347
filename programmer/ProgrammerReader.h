// ProgrammerReader: the thread that reads the programmer's input reports.
//
// It only reads: each report, and a failed read (the programmer is gone),
// is handed to the callbacks, which post it to the UI thread; the reader
// never touches the engine, the log or a widget. It reads with a short
// timeout so that RequestStop (the programmer was unplugged, or the owner
// is done) ends it promptly. It ends after a failed read or a stop; no
// callback runs after a stop was requested.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "programmer/HidLink.h"

namespace nrflash {

class ProgrammerReader {
 public:
  struct Callbacks {
    std::function<void(std::vector<std::uint8_t> report)> report;
    std::function<void()> failed;
  };

  // Starts reading at once. The reader shares the link: it stays open until
  // both the owner and the reader are done with it.
  ProgrammerReader(std::shared_ptr<HidLink> link, Callbacks callbacks, int pollMs = 50);
  // Stops the thread and waits for it (at most one read timeout).
  ~ProgrammerReader();
  ProgrammerReader(const ProgrammerReader&) = delete;
  ProgrammerReader& operator=(const ProgrammerReader&) = delete;

  void RequestStop() { stop_ = true; }
  // False once the thread has ended (read failure or stop).
  bool Running() const { return running_; }

 private:
  void Run();

  std::shared_ptr<HidLink> link_;
  Callbacks callbacks_;
  int pollMs_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> running_{true};
  std::thread thread_;
};

}  // namespace nrflash
