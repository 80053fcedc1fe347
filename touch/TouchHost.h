// SPDX-License-Identifier: MIT
// What the touch link procedure needs from the world around it. The window
// implements it over its serial link and QTimer (QtTouchHost), nrflash-cli
// over SerialLink and Asio's steady timers (AsioTouchHost); tests implement
// it as a recorder with a fake clock.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/LogLine.h"

namespace nrflash {

enum class TouchTimer {
  Link = 8,    // 10 ms: watches for the answers to connect, target connect, disconnect
  Poll = 9,    // 100 ms: asks the board for its values
  Pause = 22,  // one-shot: a protocol pause (10 ms before an open) is over
  Drain = 23,  // 1 ms: hands the next waiting command to the link once the last has left
  ReplyQuiet = 24,    // one-shot: the line has been quiet since the poll's answer last sent bytes
  ReplyTimeout = 25,  // one-shot: the poll's answer is as late as it may be
};

// What the panel's buttons show.
//   state      1015 (connect)        1016 run  1017 stop  1018 save  port list
//   Idle       "连接", enabled        off       off        off        on
//   OpenFailed "连接失败", enabled     off       off        off        on
//   Running    "断开连接", disabled    off       on         on         off
//   Stopped    enabled               on        off        on         (off)
//   Resumed    disabled              off       on         on         off
enum class TouchPanelState { Idle, OpenFailed, Running, Stopped, Resumed };

// What became of the link to the board and its target, for callers that
// act on it (nrflash-cli's exit code). The log says the same in words.
enum class TouchLinkEvent {
  Connected,      // the target answered: values come in
  OpenFailed,     // the port could not be opened at the board's rate
  BoardSilent,    // the board did not answer the connect; the link stays open
  TargetSilent,   // the target did not answer; the link stays open
  TargetRefused,  // the board could not reach the target; the link is closed
  LinkLost,       // the line went away or could not be reopened; the link is closed
  Disconnected,   // the user's disconnect (or leaving the mode) closed the link
};

struct TouchExportResult {
  bool written = false;
  std::string path;   // where the file was (or would have been) written, UTF-8
  std::string error;  // why it was not, when not
};

class TouchHost {
 public:
  virtual ~TouchHost() = default;

  // Opens the serial link at `baud`, 8N1; false when it could not be opened
  // (the host has told the user, unless no port was named at all).
  virtual bool OpenLink(std::uint32_t baud) = 0;
  // Ends the link; the host closes the port once queued bytes have left.
  virtual void CloseLink() = 0;
  virtual bool LinkOpen() const = 0;
  // Reads and clears the link's fault flag.
  virtual bool TakeLinkFault() = 0;
  // Purges what the link still holds in both directions, then sends
  // `bytes`; on a closed link the host tells the user and sets the fault flag.
  virtual void Send(std::span<const std::uint8_t> bytes) = 0;
  // The last bytes sent are still leaving: a send now would purge them.
  virtual bool OutputPending() const = 0;

  virtual void StartTimer(TouchTimer timer, int periodMs, bool repeat) = 0;
  virtual void StopTimer(TouchTimer timer) = 0;

  virtual void Log(LogColour colour, const Text& message) = 0;
  virtual void SetPanelState(TouchPanelState state) = 0;
  virtual void LinkEvent(TouchLinkEvent event) = 0;
  // A poll went out: what the board answered to the one before is complete.
  virtual void Polled() = 0;

  // Writes the exported thresholds (CR LF text) where the tool keeps them.
  virtual TouchExportResult SaveTouchConfig(std::string_view text) = 0;
  // Shows a written file with the desktop's editor.
  virtual void OpenFile(const std::string& path) = 0;
  // A message the user must acknowledge.
  virtual void ShowMessage(const Text& text) = 0;
};

}  // namespace nrflash
