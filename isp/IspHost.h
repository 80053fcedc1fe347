// SPDX-License-Identifier: MIT
// What the ISP engine needs from the world around it. The window implements
// it over its serial link and QTimer (QtIspHost), the command-line tool over
// SerialLink and Asio's steady timers (AsioIspHost); tests
// implement it as a recorder with a fake clock. The host tells the engine
// of a failed link with IspEngine::OnLinkFault, never from inside one of
// the calls below.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/LogLine.h"

namespace nrflash {

enum class IspTimer {
  Sync = 5,      // 16 ms: repeats the handshake request
  Reopen = 6,    // 10 ms: reopens the link at the granted rate
  BaudTest = 7,  // 10 ms: sends the baud-test request after the reopen
  Pause = 20,    // one-shot: a protocol pause (10 ms, 100 ms) is over
  Reply = 21,    // one-shot: the awaited reply did not come in time
};

// How an operation ended, for callers that report it (exit codes).
enum class IspOutcome {
  Written,         // the chip, or the downloader's target, holds the image
  VerifyEqual,     // the downloader found the target equal to the file
  VerifyDiffers,   // the downloader found the target's checksum different
  VerifyDone,      // verify with the chip's own boot loader: the loader was placed, nothing compared
  StoredNoTarget,  // the downloader kept the image but found no target
  Failed,
  Cancelled,
  LinkNotOpened,   // the serial link could not be opened; nothing was sent
  LinkLost,        // the link failed under the operation (hang-up, device gone, reopen failed)
};

// How an operation ended, and what went wrong in the engine's own words:
// the first red line of the operation that told a failure, empty when the
// operation ended well or the host itself said why (a lost link).
struct IspResult {
  IspOutcome outcome = IspOutcome::Failed;
  Text failure;
};

// What a progress report counts.
enum class IspPhase {
  Loader,  // the loader program's blocks into the chip's XDATA
  Image,   // the image's blocks, to the chip or to the downloader box
  Target,  // the downloader box writing its target, in percent
};

// "loader", "image", "target": the phase's name in reports for machines.
inline const char* IspPhaseName(IspPhase phase) {
  switch (phase) {
    case IspPhase::Loader: return "loader";
    case IspPhase::Image: return "image";
    case IspPhase::Target: return "target";
  }
  return "image";
}

class IspHost {
 public:
  virtual ~IspHost() = default;

  // Opens the serial link on `port` at `baud`, 8N1. False when it could not
  // be opened; the host has then told the user.
  virtual bool OpenLink(const std::string& port, std::uint32_t baud) = 0;
  // Closes the link at once; the engine adds the settle pause itself.
  virtual void CloseLink() = 0;
  virtual bool LinkOpen() const = 0;
  // Reads and clears the link's fault flag (set when the link failed and
  // was closed under a running operation).
  virtual bool TakeLinkFault() = 0;
  // Discards unread input and whatever earlier output has not left yet,
  // then sends `bytes`. On a closed link the host reports the failure and
  // sets the fault flag.
  virtual void Send(std::span<const std::uint8_t> bytes) = 0;
  // Sends `bytes` and keeps unread input: the handshake request repeats
  // until answered, and an answer crossing the next request must survive it.
  virtual void SendKeepingInput(std::span<const std::uint8_t> bytes) = 0;
  // The bytes sent last are still leaving: on the wire or queued for it.
  virtual bool OutputPending() const = 0;

  // (Re)starts a timer; a repeating one fires every `periodMs`.
  virtual void StartTimer(IspTimer timer, int periodMs, bool repeat) = 0;
  virtual void StopTimer(IspTimer timer) = 0;
  // Milliseconds from any fixed origin; wraps at 2^32.
  virtual std::uint32_t NowMs() = 0;

  virtual void Log(LogColour colour, const Text& message) = 0;
  virtual void ClearLog() = 0;
  // The progress bar: its range and position, resets at the start and the
  // end of an operation included.
  virtual void SetProgressRange(int low, int high) = 0;
  virtual void SetProgress(int position) = 0;
  // What the bar stands for while a phase runs: `done` of `total`.
  virtual void PhaseProgress(IspPhase phase, int done, int total) = 0;
  // The engine works on the link (true) or is done with it (false).
  virtual void BusyChanged(bool busy) = 0;

  // A chip (or the downloader box) answered the handshake: from here the
  // operation works on it. Once per operation, in order with the log.
  virtual void ChipAnswered(bool viaDownloader) = 0;
  // The user's cancel was handled, whether or not an operation ran: the
  // window drops the loaded image, and the next program loads the file again.
  virtual void UserCancelled() = 0;
  // Called once per started operation, after its last effect.
  virtual void OperationEnded(const IspResult& result) = 0;
};

}  // namespace nrflash
