// SPDX-License-Identifier: MIT
// Start-up of the window: time from main() to the first painted frame, and
// the peak resident memory after it. Run offscreen or on a display.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <cstdio>

#include "app/CVX81KX_UPGRADEDlg.h"

namespace {

QElapsedTimer g_clock;

class FirstPaint : public QObject {
 public:
  double ms = -1;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && ms < 0) {
      ms = g_clock.nsecsElapsed() / 1e6;
      QTimer::singleShot(0, qApp, &QApplication::quit);
    }
    return QObject::eventFilter(watched, event);
  }
};

long PeakRssKb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').front().toLong();
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  g_clock.start();
  QApplication app(argc, argv);
  FirstPaint first;
  nrflash::CVX81KX_UPGRADEDlg w;
  w.installEventFilter(&first);
  w.centralWidget()->installEventFilter(&first);
  w.show();
  app.exec();
  std::printf("first frame %.1f ms, peak RSS %.1f MB\n", first.ms, PeakRssKb() / 1024.0);
  return 0;
}
