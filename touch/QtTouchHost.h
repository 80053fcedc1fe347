// SPDX-License-Identifier: MIT
// Runs the touch link procedure on the UI thread: the serial link, QTimers,
// the log, the export file and the desktop's "open". The window
// connects to its signals for the panel state and the polls.
//
// It receives what the link receives while it is the link's receiver (it
// makes itself that when made; the window hands the link to the procedure
// of its mode), and hands it to the touch engine while TouchActive is set.
#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>
#include <map>
#include <memory>

#include "core/DesktopOpener.h"
#include "core/Notifier.h"
#include "serial/CSerialPort.h"
#include "touch/TouchEngine.h"
#include "touch/TouchSessionFile.h"

namespace nrflash {

// Where "Touchconfig.TXT" goes: beside the program when that folder is
// writable (a build tree, a portable copy), else in the user's documents
// folder (an installed package under /usr/bin), else the home folder.
QString TouchConfigFolder();

class QtTouchHost : public QObject, public TouchHost, public LinkReceiver {
  Q_OBJECT

 public:
  QtTouchHost(CSerialPort& link, LogSink& log, Notifier& notifier, QObject* parent = nullptr);
  ~QtTouchHost() override;

  // LinkReceiver
  void LinkBytes(std::span<const std::uint8_t> bytes) override;
  void LinkFailed() override;

  TouchEngine& engine() { return engine_; }
  // The port Connect opens.
  void setPortName(const QString& name) { portName_ = name; }
  // Writes the export to this file instead of TouchConfigFolder()/Touchconfig.TXT.
  void setExportPath(const QString& path) { exportPath_ = path; }
  // Shows written exports through this; none: they are only written.
  void setOpener(DesktopOpener* opener) { opener_ = opener; }

  // Records the session into `path` (a touch session file, see
  // TouchSessionFile.h) from now on: the link's opens and closes, every byte
  // received while the touch procedure owns the link, every command sent.
  // False, with the reason in `error`, when the file cannot be written.
  bool StartRecording(const QString& path, QString* error = nullptr);
  void StopRecording();
  bool Recording() const { return recorder_ != nullptr; }
  QString RecordingPath() const { return recordFile_.fileName(); }

  // TouchHost
  bool OpenLink(std::uint32_t baud) override;
  void CloseLink() override;
  bool LinkOpen() const override;
  bool TakeLinkFault() override;
  void Send(std::span<const std::uint8_t> bytes) override;
  bool OutputPending() const override;
  void StartTimer(TouchTimer timer, int periodMs, bool repeat) override;
  void StopTimer(TouchTimer timer) override;
  void Log(LogColour colour, const Text& message) override;
  void SetPanelState(TouchPanelState state) override;
  void LinkEvent(TouchLinkEvent event) override;
  void Polled() override;
  TouchExportResult SaveTouchConfig(std::string_view text) override;
  void OpenFile(const std::string& path) override;
  void ShowMessage(const Text& text) override;

 signals:
  void panelStateChanged(nrflash::TouchPanelState state);
  void linkEvent(nrflash::TouchLinkEvent event);
  void polled();
  // The link failed under the touch procedure (emitted before it reacts).
  void linkLost();
  // An export was written (or could not be).
  void exported(bool written, const QString& path);
  // Recording started or ended (also when its file could not be written).
  void recordingChanged(bool recording);

 private:
  QTimer& TimerFor(TouchTimer timer);
  std::uint64_t RecordTime() const { return static_cast<std::uint64_t>(recordClock_.elapsed()); }
  void RecordWrite(std::string_view text);

  CSerialPort& link_;
  Logger logger_;
  Notifier& notifier_;
  TouchEngine engine_;
  QString portName_;
  QString exportPath_;
  DesktopOpener* opener_ = nullptr;
  std::map<TouchTimer, std::unique_ptr<QTimer>> timers_;
  QFile recordFile_;
  QElapsedTimer recordClock_;
  std::unique_ptr<TouchSessionRecorder> recorder_;
};

}  // namespace nrflash
