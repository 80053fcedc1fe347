// SPDX-License-Identifier: MIT
// Plays a touch session file back on the UI thread: a QTimer moves the
// replay on at `speed` times real time (0: as fast as it goes, in slices
// that leave the event loop free), from the file's first event on.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

#include "touch/TouchReplay.h"

namespace nrflash {

struct TouchSessionLoad {
  std::vector<TouchSessionEvent> events;
  QString error;          // empty: loaded (English reason from the reader, or the file's error)
  std::size_t line = 0;   // the file's line that was refused; 0: the file itself
  bool Ok() const { return error.isEmpty(); }
};

// Reads and checks a session file (at most kTouchSessionMaxFileBytes).
TouchSessionLoad LoadTouchSession(const QString& path);

class QtTouchReplay : public QObject, public TouchReplayListener {
  Q_OBJECT

 public:
  QtTouchReplay(std::vector<TouchSessionEvent> events, double speed, QObject* parent = nullptr);

  void Start();
  void Stop();
  bool Running() const { return timer_.isActive(); }
  const TouchReplay& Replay() const { return replay_; }

  void Polled(std::uint64_t ms) override { emit polled(ms); }

 signals:
  // A recorded poll was replayed: the answers to the one before are in.
  void polled(quint64 ms);
  void finished();

 private:
  void Advance();

  TouchReplay replay_;
  double speed_;
  QTimer timer_;
  QElapsedTimer clock_;
  std::uint64_t start_ = 0;
};

}  // namespace nrflash
