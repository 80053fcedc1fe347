#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace nrflash::cli {

// Turns SIGINT (and SIGTERM) into a Qt signal on the UI thread: the handler
// only writes a byte to a socket pair, which a QSocketNotifier watches.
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

}  // namespace nrflash::cli
