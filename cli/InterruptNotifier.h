// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace nrflash::cli {

// Turns SIGINT, SIGTERM and SIGHUP into a Qt signal on the UI thread: the
// handler only writes the signal's number to a socket pair, which a
// QSocketNotifier watches. Each of them stops the command the way Ctrl-C
// does: the operation is cancelled, the port restored and released.
class InterruptNotifier : public QObject {
  Q_OBJECT

 public:
  explicit InterruptNotifier(QObject* parent = nullptr);
  ~InterruptNotifier() override;

 signals:
  void interrupted();

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
};

// The exit code of a command stopped by a signal: 128 + the signal's number
// (130 for Ctrl-C, 143 for SIGTERM, 129 for SIGHUP); 130 before any arrived.
int CancelledExitCode();

}  // namespace nrflash::cli
