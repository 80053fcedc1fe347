// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

#include "cli/InterruptNotifier.h"

namespace nrflash::cli {

// Turns SIGINT, SIGTERM and SIGHUP into a Qt signal on the UI thread: the
// handler only writes the signal's number to a socket pair, which a
// QSocketNotifier watches. Each of them stops the command the way Ctrl-C
// does: the operation is cancelled, the port restored and released.
class QtInterruptNotifier : public QObject {
  Q_OBJECT

 public:
  explicit QtInterruptNotifier(QObject* parent = nullptr);
  ~QtInterruptNotifier() override;

 signals:
  void interrupted();

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace nrflash::cli
