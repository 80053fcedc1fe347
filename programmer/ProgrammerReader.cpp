// SPDX-License-Identifier: MIT
#include "programmer/ProgrammerReader.h"

namespace nrflash {

// Runs one thread that owns all reading and writing on the link. Send queues a report under mutex_
// and interrupts the waiting read; Run empties the queue before it reads again. Results go out
// through the callbacks on this thread, and a failure ends the loop.
ProgrammerReader::ProgrammerReader(std::shared_ptr<HidLink> link, Callbacks callbacks, int pollMs)
    : link_(std::move(link)), callbacks_(std::move(callbacks)), pollMs_(pollMs), thread_([this] { Run(); }) {}

ProgrammerReader::~ProgrammerReader() {
  RequestStop();
  if (thread_.joinable()) thread_.join();
}

void ProgrammerReader::RequestStop() {
  // Set before the interrupt, so that the woken thread sees it and leaves without a callback.
  stop_ = true;
  link_->Interrupt();
}

void ProgrammerReader::Send(std::span<const std::uint8_t> report) {
  {
    std::lock_guard lock(mutex_);
    outgoing_.emplace_back(report.begin(), report.end());
  }
  link_->Interrupt();
}

std::size_t ProgrammerReader::Pending() const {
  std::lock_guard lock(mutex_);
  return outgoing_.size();
}

bool ProgrammerReader::TakeOutgoing(std::vector<std::uint8_t>& report) {
  std::lock_guard lock(mutex_);
  if (outgoing_.empty()) return false;
  report = std::move(outgoing_.front());
  outgoing_.pop_front();
  return true;
}

void ProgrammerReader::Run() {
  std::vector<std::uint8_t> report, out;
  while (!stop_) {
    if (TakeOutgoing(out)) {
      const bool written = link_->Write(out);
      // A stop during the write wins over its result, so writeFailed is not called.
      if (stop_) break;
      if (!written) {
        running_ = false;
        callbacks_.writeFailed();
        return;
      }
      continue;
    }
    const HidReadStatus status = link_->Read(report, pollMs_);
    if (stop_) break;
    if (status == HidReadStatus::Report) {
      callbacks_.report(std::move(report));
      report = {};
    } else if (status == HidReadStatus::Failed) {
      running_ = false;
      callbacks_.failed();
      return;
    }
  }
  running_ = false;
}

}  // namespace nrflash
