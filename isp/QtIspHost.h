// SPDX-License-Identifier: MIT
// Runs the ISP engine on the UI thread: serial link, QTimers, the log and
// the clock. It makes itself the link's receiver when made (the window
// hands the link to the procedure of its mode). The window
// connects to its signals for the progress bar, the busy state, the chip's
// answer and the end of an operation. A failed link
// reaches the engine on the next pass of the event loop, never from inside
// one of the engine's own calls (a write can fail while the engine sends).
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>

#include "isp/IspEngine.h"
#include "serial/CSerialPort.h"

namespace nrflash {

class QtIspHost : public QObject, public IspHost, public LinkReceiver {
  Q_OBJECT

 public:
  QtIspHost(CSerialPort& link, LogSink& log, IspSettings settings = {}, QObject* parent = nullptr);

  IspEngine& engine() { return engine_; }
  ~QtIspHost() override;

  // LinkReceiver
  void LinkBytes(std::span<const std::uint8_t> bytes) override;
  void LinkFailed() override;

  // IspHost
  bool OpenLink(const std::string& port, std::uint32_t baud) override;
  void CloseLink() override;
  bool LinkOpen() const override;
  bool TakeLinkFault() override;
  void Send(std::span<const std::uint8_t> bytes) override;
  void SendKeepingInput(std::span<const std::uint8_t> bytes) override;
  bool OutputPending() const override;
  void StartTimer(IspTimer timer, int periodMs, bool repeat) override;
  void StopTimer(IspTimer timer) override;
  std::uint32_t NowMs() override;
  void Log(LogColour colour, const Text& message) override;
  void ClearLog() override;
  void SetProgressRange(int low, int high) override;
  void SetProgress(int position) override;
  void PhaseProgress(IspPhase phase, int done, int total) override;
  void BusyChanged(bool busy) override;
  void ChipAnswered(bool viaDownloader) override;
  void UserCancelled() override;
  void OperationEnded(const IspResult& result) override;

 signals:
  void logCleared();
  void progressRangeChanged(int low, int high);
  void progressChanged(int position);
  void phaseProgress(nrflash::IspPhase phase, int done, int total);
  void busyChanged(bool busy);
  void chipAnswered(bool viaDownloader);
  void userCancelled();
  void operationEnded(const nrflash::IspResult& result);

 private:
  QTimer& TimerFor(IspTimer timer);

  CSerialPort& link_;
  Logger logger_;
  IspEngine engine_;
  QElapsedTimer clock_;
  std::map<IspTimer, std::unique_ptr<QTimer>> timers_;
};

}  // namespace nrflash
