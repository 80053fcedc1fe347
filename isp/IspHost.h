// What the ISP engine needs from the world around it. The window and the
// command-line tool implement it over QSerialPort and QTimer; tests
// implement it as a recorder with a fake clock. The host tells the engine
// of a failed link with IspEngine::OnLinkFault, never from inside one of
// the calls below.
#pragma once

#include <cstdint>
#include <span>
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

class IspHost {
 public:
  virtual ~IspHost() = default;

  // Opens the serial link at `baud`, 8N1. False when it could not be
  // opened; the host has then told the user.
  virtual bool OpenLink(std::uint32_t baud) = 0;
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
  // The bytes sent last are still leaving: on the wire or queued for it.
  virtual bool OutputPending() const = 0;

  // (Re)starts a timer; a repeating one fires every `periodMs`.
  virtual void StartTimer(IspTimer timer, int periodMs, bool repeat) = 0;
  virtual void StopTimer(IspTimer timer) = 0;
  // Milliseconds from any fixed origin; wraps at 2^32.
  virtual std::uint32_t NowMs() = 0;

  virtual void Log(LogColour colour, const Text& message) = 0;
  virtual void ClearLog() = 0;
  virtual void SetProgressRange(int low, int high) = 0;
  virtual void SetProgress(int position) = 0;
  virtual void ShowBusyControls() = 0;
  virtual void ShowIdleControls() = 0;

  // The user's cancel drops the loaded image; the next program loads the
  // file again.
  virtual void ReleaseImage() = 0;
  // Called once per started operation, after its last effect.
  virtual void OperationEnded(IspOutcome outcome) = 0;
};

}  // namespace nrflash
