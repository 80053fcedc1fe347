// SPDX-License-Identifier: MIT
#include "touch/QtTouchReplay.h"

#include <QFile>

namespace nrflash {

// Loads a touch session through Qt and replays it from a repeating QTimer. Start fixes the
// session's first time and the clock, and each tick moves the replay on from those two until it is
// done.
TouchSessionLoad LoadTouchSession(const QString& path) {
  TouchSessionLoad out;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    out.error = file.errorString();
    return out;
  }
  if (file.size() > kTouchSessionMaxFileBytes) {
    out.error = QStringLiteral("larger than %1 MB").arg(kTouchSessionMaxFileBytes >> 20);
    return out;
  }
  const QByteArray bytes = file.readAll();
  TouchSessionParse parsed = ParseTouchSession(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  if (!parsed.Ok()) {
    out.error = QString::fromStdString(parsed.error);
    out.line = parsed.errorLine;
    return out;
  }
  out.events = std::move(parsed.events);
  return out;
}

QtTouchReplay::QtTouchReplay(std::vector<TouchSessionEvent> events, double speed, QObject* parent)
    : QObject(parent), replay_(std::move(events), *this), speed_(speed) {
  // An interval of 0 fires on every pass of the event loop, for replay without pacing.
  timer_.setInterval(speed_ > 0 ? 10 : 0);
  connect(&timer_, &QTimer::timeout, this, &QtTouchReplay::Advance);
}

void QtTouchReplay::Start() {
  start_ = replay_.NextTime();
  clock_.start();
  timer_.start();
}

void QtTouchReplay::Stop() { timer_.stop(); }

void QtTouchReplay::Advance() {
  if (speed_ > 0) {
    replay_.AdvanceTo(start_ + static_cast<std::uint64_t>(static_cast<double>(clock_.elapsed()) * speed_));
  } else {
    // At most 5000 steps per tick, so that the event loop gets its turn between slices.
    for (int i = 0; i < 5000 && replay_.Step(); ++i) {
    }
  }
  if (replay_.Done()) {
    // Stopped before the signal, so that finished is not emitted again by a later tick.
    timer_.stop();
    emit finished();
  }
}

}  // namespace nrflash
