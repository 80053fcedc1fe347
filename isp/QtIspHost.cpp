// SPDX-License-Identifier: MIT
#include "isp/QtIspHost.h"

namespace nrflash {

// Connects the ISP engine to Qt in both directions. Link bytes, link failures and timer timeouts
// go into the engine, while the engine's calls come back through the IspHost overrides and end at
// the serial link, the logger, a QTimer or a signal. A slot connected directly to one of these
// signals runs inside the engine's call, before that call returns.
QtIspHost::QtIspHost(CSerialPort& link, LogSink& log, IspSettings settings, QObject* parent)
    : QObject(parent), link_(link), logger_(log, Logger::SystemLocalTime), engine_(*this, settings) {
  // Members are built in declaration order, engine_ before clock_ and timers_, so the engine's
  // constructor must not ask for the time or a timer.
  clock_.start();
  link_.SetReceiver(this);
}

QtIspHost::~QtIspHost() {
  // Another receiver may have taken the link since; clearing it regardless would cut that one off.
  if (link_.Receiver() == this) link_.SetReceiver(nullptr);
}

void QtIspHost::LinkBytes(std::span<const std::uint8_t> bytes) { engine_.OnBytes(bytes); }

// On the next pass of the loop: the failure may come from inside a send of
// the engine's own.
void QtIspHost::LinkFailed() {
  // With this as the context object, Qt drops the queued call if the host is destroyed first.
  QMetaObject::invokeMethod(this, [this] { engine_.OnLinkFault(); }, Qt::QueuedConnection);
}

bool QtIspHost::OpenLink(const std::string& port, std::uint32_t baud) {
  return link_.OpenSerialLink(QString::fromStdString(port), baud);
}
void QtIspHost::CloseLink() { link_.CloseSerialLink(); }
bool QtIspHost::LinkOpen() const { return link_.PortOpen(); }
bool QtIspHost::TakeLinkFault() { return link_.TakePortFault(); }
void QtIspHost::Send(std::span<const std::uint8_t> bytes) { link_.SendSerialBlock(bytes); }
void QtIspHost::SendKeepingInput(std::span<const std::uint8_t> bytes) { link_.SendKeepingInput(bytes); }
bool QtIspHost::OutputPending() const { return link_.OutputPending(); }

// Makes each timer on first use and connects it once, so later restarts cannot deliver a timeout
// twice.
QTimer& QtIspHost::TimerFor(IspTimer timer) {
  auto& slot = timers_[timer];
  if (!slot) {
    slot = std::make_unique<QTimer>();
    slot->setTimerType(Qt::PreciseTimer);  // 10 ms and 16 ms periods matter here
    connect(slot.get(), &QTimer::timeout, this, [this, timer] { engine_.OnTimer(timer); });
  }
  return *slot;
}

void QtIspHost::StartTimer(IspTimer timer, int periodMs, bool repeat) {
  QTimer& t = TimerFor(timer);
  t.setSingleShot(!repeat);
  t.start(periodMs);
}

void QtIspHost::StopTimer(IspTimer timer) {
  // Looks the timer up without TimerFor, so stopping one that was never started creates nothing.
  if (auto it = timers_.find(timer); it != timers_.end() && it->second) it->second->stop();
}

// The cast wraps after about 49.7 days; unsigned subtraction still gives the right interval, e.g.
// 5 - 0xFFFFFFFB = 10.
std::uint32_t QtIspHost::NowMs() { return static_cast<std::uint32_t>(clock_.elapsed()); }

void QtIspHost::Log(LogColour colour, const Text& message) { logger_.Line(message, colour); }
void QtIspHost::ClearLog() { emit logCleared(); }
void QtIspHost::SetProgressRange(int low, int high) { emit progressRangeChanged(low, high); }
void QtIspHost::SetProgress(int position) { emit progressChanged(position); }
void QtIspHost::PhaseProgress(IspPhase phase, int done, int total) { emit phaseProgress(phase, done, total); }
void QtIspHost::BusyChanged(bool busy) { emit busyChanged(busy); }
void QtIspHost::ChipAnswered(bool viaDownloader) { emit chipAnswered(viaDownloader); }
void QtIspHost::UserCancelled() { emit userCancelled(); }
void QtIspHost::OperationEnded(const IspResult& result) { emit operationEnded(result); }

}  // namespace nrflash
