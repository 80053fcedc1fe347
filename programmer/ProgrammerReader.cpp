#include "programmer/ProgrammerReader.h"

namespace nrflash {

ProgrammerReader::ProgrammerReader(std::shared_ptr<HidLink> link, Callbacks callbacks, int pollMs)
    : link_(std::move(link)), callbacks_(std::move(callbacks)), pollMs_(pollMs), thread_([this] { Run(); }) {}

ProgrammerReader::~ProgrammerReader() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void ProgrammerReader::Run() {
  std::vector<std::uint8_t> report;
  while (!stop_) {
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
