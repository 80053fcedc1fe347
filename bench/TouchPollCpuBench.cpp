// SPDX-License-Identifier: MIT
// UI-thread CPU of the window in touch debug mode: connected to the
// simulated touch board with 24 channels, polled at 10 Hz, the table
// repainted as values change. Measures the UI thread's CPU time (the board
// runs on its own thread) over a stretch of polling and prints it as a share
// of one core: first with the channel table showing, then with the graph
// page showing all 24 channels' curves (the history and the signal and noise
// figures are kept in both). Usage: bench_touch_poll_cpu [SECONDS] (default
// 10 for each).
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <ctime>

#include "app/CVX81KX_UPGRADEDlg.h"
#include "sim/PtyPeer.h"

namespace {

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

struct QuietNotifier : nrflash::Notifier {
  void ShowMessage(const nrflash::Text& text, const nrflash::Text&) override {
    std::fprintf(stderr, "message: %.*s\n", static_cast<int>(text.size()), text.data());
  }
};

template <typename Pred>
bool WaitFor(Pred done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;

  nrflash::sim::TouchSimOptions o;
  o.emulateWireTime = true;
  o.channels.clear();
  for (std::uint8_t tp = 0; tp < 24; ++tp) o.channels.push_back(tp);
  auto board = nrflash::sim::PtyPeer::StartTouchBoard(o);
  if (!board) return 3;

  QuietNotifier notifier;
  nrflash::WindowServices services;
  services.notifier = &notifier;
  nrflash::CVX81KX_UPGRADEDlg w(services);
  w.show();
  w.SwitchWorkMode(nrflash::WorkMode::TouchDebug);
  w.TouchPanel().PortList().setEditText(QString::fromStdString(board->SlavePath()));
  w.TouchPanel().ConnectButton().click();
  if (!WaitFor([&] { return w.Touch().TouchPolling() && w.Touch().State().TouchChannelCount == 24; }, 10000)) {
    std::fprintf(stderr, "the board did not connect\n");
    return 1;
  }
  WaitFor([] { return false; }, 500);

  auto measure = [&](const char* what) {
    const std::uint32_t framesBefore = w.Touch().State().framesApplied;
    const double cpuBefore = ThreadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    // The event loop sleeps between events, as in the running tool.
    // (A loop of its own: QApplication::quit would close the window.)
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    const double cpu = ThreadCpuSeconds() - cpuBefore;
    const double elapsed = wall.nsecsElapsed() / 1e9;
    const std::uint32_t frames = w.Touch().State().framesApplied - framesBefore;
    std::printf("%s, 24 channels at 10 Hz for %.1f s: %u frames applied (%.1f polls/s), UI thread CPU %.3f s = %.2f %% "
                "of one core\n",
                what, elapsed, frames, frames / 8.0 / elapsed, cpu, 100.0 * cpu / elapsed);
  };
  measure("table");
  for (int tp = 0; tp < 24; ++tp) w.TuningPanel().Graph().SetChannelSelected(tp, true);
  w.TouchTabs().setCurrentIndex(1);
  WaitFor([] { return false; }, 300);
  measure("graph of 24 channels");
  const nrflash::TouchHistory& h = w.TuningPanel().History();
  std::printf("graph page shown: %s, TP0's curve holds %lld points\n", w.TuningPanel().isVisible() ? "yes" : "no",
              static_cast<long long>(w.TuningPanel().Graph().Curve(0)->difference.size()));
  (void)app;
  std::printf("history: %zu of %zu samples kept, %zu bytes for its 10 minutes (%zu bytes a sample)\n", h.Size(),
              h.Capacity(), h.MemoryBytes(), sizeof(nrflash::TouchHistorySample));
  return 0;
}
