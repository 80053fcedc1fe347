// SPDX-License-Identifier: MIT
// Runs the touch link procedure on an asio io_context, without Qt
// (nrflash-cli): the serial link, steady timers, the log, the export file.
// What the window would show goes to the callbacks in Events; any left
// empty is not wanted.
//
// It receives what the link receives while it is the link's receiver (it
// makes itself that when made), and hands it to the touch engine while
// TouchActive is set. A failed link reaches the engine on the next pass of
// the loop, never from inside one of the engine's own calls.
#pragma once

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "core/DesktopOpener.h"
#include "core/Notifier.h"
#include "serial/AsioTimerSet.h"
#include "serial/SerialLink.h"
#include "touch/TouchEngine.h"
#include "touch/TouchSessionFile.h"

namespace nrflash {

class AsioTouchHost final : public TouchHost, public LinkReceiver {
 public:
  struct Events {
    std::function<void(TouchPanelState state)> panelStateChanged;
    std::function<void(TouchLinkEvent event)> linkEvent;
    std::function<void()> polled;
    // The link failed under the touch procedure (told before it reacts).
    std::function<void()> linkLost;
    // An export was written (or could not be); the path is UTF-8.
    std::function<void(bool written, const std::string& path)> exported;
    std::function<void(bool recording)> recordingChanged;
  };

  AsioTouchHost(asio::io_context& io, SerialLink& link, LogSink& log, Notifier& notifier);
  ~AsioTouchHost() override;
  AsioTouchHost(const AsioTouchHost&) = delete;
  AsioTouchHost& operator=(const AsioTouchHost&) = delete;

  TouchEngine& engine() { return engine_; }
  Events& events() { return events_; }

  // LinkReceiver
  void LinkBytes(std::span<const std::uint8_t> bytes) override;
  void LinkFailed() override;

  // The port Connect opens.
  void setPortName(const std::string& name) { portName_ = name; }
  // Writes the export to this file instead of TouchConfigFolderPath()/Touchconfig.TXT.
  void setExportPath(const std::string& path) { exportPath_ = path; }
  void setOpener(DesktopOpener* opener) { opener_ = opener; }
  // Records the session into `path` (TouchSessionFile.h) from now on. False,
  // with the reason in `error`, when the file cannot be written.
  bool StartRecording(const std::string& path, std::string* error = nullptr);
  void StopRecording();
  bool Recording() const { return recorder_ != nullptr; }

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

 private:
  std::uint64_t RecordTime() const;
  void RecordWrite(std::string_view text);

  asio::io_context& io_;
  SerialLink& link_;
  Logger logger_;
  Notifier& notifier_;
  TouchEngine engine_;
  Events events_;
  std::string portName_;
  std::string exportPath_;
  DesktopOpener* opener_ = nullptr;
  AsioTimerSet<TouchTimer> timers_;
  std::ofstream recordFile_;
  std::string recordPath_;
  std::chrono::steady_clock::time_point recordStart_{};
  std::unique_ptr<TouchSessionRecorder> recorder_;
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace nrflash
