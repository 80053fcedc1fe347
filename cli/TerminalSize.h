// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <cstdio>
#include <memory>

namespace nrflash::cli {

// The width of the terminal a view draws on, read again when the terminal
// is resized: SIGWINCH's handler only writes a byte to a socket pair, which
// a QSocketNotifier watches on the UI thread (as InterruptNotifier does for
// Ctrl-C). 0 columns: not a terminal, or one that will not say.
class TerminalSize : public QObject {
  Q_OBJECT

 public:
  explicit TerminalSize(std::FILE* out, QObject* parent = nullptr);
  ~TerminalSize() override;

  int columns() const { return columns_; }

 signals:
  void resized(int columns);

 private:
  std::FILE* out_;
  int columns_ = 0;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace nrflash::cli
