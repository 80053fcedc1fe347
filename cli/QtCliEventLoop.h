// SPDX-License-Identifier: MIT
// The Qt event loop a command runs on (timers, port and signal notifiers),
// made the same way for every command.
#pragma once

#include <QCoreApplication>

namespace nrflash::cli {

class QtCliEventLoop {
 public:
  QtCliEventLoop() : app_(argc_, argv_) {}
  QtCliEventLoop(const QtCliEventLoop&) = delete;
  QtCliEventLoop& operator=(const QtCliEventLoop&) = delete;

  QCoreApplication& App() { return app_; }

 private:
  // QCoreApplication keeps references to these for its whole life.
  int argc_ = 1;
  char name_[12] = "nrflash-cli";
  char* argv_[2] = {name_, nullptr};
  QCoreApplication app_;
};

}  // namespace nrflash::cli
