// SPDX-License-Identifier: MIT
// The ISP engine: program and verify a chip, directly through its boot
// loader or through the downloader box.
//
// How it works. One request is outstanding at a time; the bytes that come
// back decide what happens next. The step (IspStep) names the reply
// awaited; a chip's handshake answer and the end of every operation reach
// the host as events (ChipAnswered, OperationEnded), so nobody needs to
// watch the step. Paths: program/chip Handshake, BaudGrant, BaudTest,
// ModelCheck, FirstLoaderBlock, LoaderBlocks, Erase, Blocks; program/box
// Handshake, BaudGrant, BaudTest, ModelCheck, Erase, Blocks,
// DownloaderWrite; verify/chip Handshake, BaudGrant, BaudTest, Erase,
// Blocks (the loader); verify/box Handshake, BaudGrant, BaudTest,
// DownloaderVerify.
//
// Bytes are consumed one at a time, exactly as if each arrived alone. The
// protocol's pauses (10 ms before a reopen, 100 ms around the baud test, the
// 100 ms settle after closing the link) are timers; while one runs, received
// bytes, ticks and commands wait and are handled afterwards, in order.
// Every wait for a chip reply after the handshake ends after the reply
// timeout; the handshake and the downloader's reports wait for the user,
// who is powering the target at that moment. A failed link ends any wait at
// once. Handshake requests are never sent faster than the line carries them.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image/FirmwareImage.h"
#include "isp/EffectQueue.h"
#include "isp/IspFrames.h"
#include "isp/IspHost.h"

namespace nrflash {

// The reply an operation waits for. The numbers are the ones the protocol's
// descriptions and older logs use.
enum class IspStep : int {
  Handshake = 1,          // "OK"+x or AA "OK" x; x = FF: the downloader box
  BaudGrant = 2,          // then the link is reopened at the granted rate
  BaudTest = 3,           // the 255-byte baud-test pattern
  ModelCheck = 4,         // model check acknowledgement
  Erase = 5,              // erase acknowledgement
  Blocks = 6,             // block acknowledgements (image blocks, or the loader when verifying);
                          // a refused image block erases its 1 KB page and writes the page again
  FirstLoaderBlock = 60,  // the loader's block 0, written twice
  LoaderBlocks = 61,      // the remaining loader blocks, into XDATA
  DownloaderWrite = 100,  // the box's reports while it writes its target
  DownloaderVerify = 102, // the box's verify reports
  Idle = 255,
};

// What one operation works on, fixed when it starts.
struct IspJob {
  std::string port;                      // the serial port the operation opens
  ImagePtr image;                        // the image loaded for this operation
  std::uint32_t ImageChecksum = 0;       // verify: that image's checksum, sent to the box
  std::uint16_t modelWord = 0;           // IspModelWord of the selected model
  std::vector<std::uint8_t> loader;       // the loader program of the model's series
  Text loaderOrigin;                      // logged when the loader is sent: "内置 ..." or the file's path
  int UpgradeBaudIndex = 0;              // 0 = AUTO: the chip chooses
  bool CalibrateRc = true;
};

struct IspSettings {
  int replyTimeoutMs = 5000;
  int maxRewritesInARow = 8;
};

class IspEngine {
 public:
  explicit IspEngine(IspHost& host, IspSettings settings = {});

  IspEngine(const IspEngine&) = delete;
  IspEngine& operator=(const IspEngine&) = delete;

  void StartIspProgram(IspJob job);
  void StartIspVerify(IspJob job);
  void CancelIspOperation();
  // The image the operation under way writes, from its first image block
  // on: a production station gives each chip its own copy (its serial
  // number) once the chip has answered. Refused (false, nothing changes)
  // once image blocks have gone out, or with no operation.
  bool UseImage(ImagePtr image);
  // Stops a running operation without the end command, as leaving ISP mode
  // does: red "--> 停止升级!", timers stopped, link closed, controls idle.
  void StopIspOperation();

  void OnBytes(std::span<const std::uint8_t> bytes);
  void OnTimer(IspTimer timer);
  // The link failed under us (read error, hang-up, the device gone): a
  // running operation ends at once, whatever it waits for, with the red
  // "--> 停止升级!"; the host has already told the user why.
  void OnLinkFault();

  IspStep Step() const { return step_; }
  bool IspBusy() const { return busy_; }
  // An operation is under way, or its end is still being carried out.
  bool Running() const { return active_ || effects_.Paused(); }
  bool ViaDownloader() const { return viaDownloader_; }
  bool VerifyMode() const { return verifyMode_; }
  int TransferIndex() const { return transferIndex_; }
  int TransferEnd() const { return transferEnd_; }

 private:
  struct Event {
    enum Kind { Byte, Tick, Cancel, Stop, LinkFault } kind;
    std::uint8_t byte = 0;
    IspTimer timer = IspTimer::Sync;
  };

  // Event handling, deferred while a pause runs.
  void Post(Event event);
  void Dispatch(const Event& event);
  void ReplayDeferred();
  void PauseOver();

  // Effects, in protocol order.
  bool Send(std::span<const std::uint8_t> frame, bool awaitReply);
  // The repeated handshake request: it keeps unread input, so an answer
  // to the one before is not thrown away by it.
  void SendHandshakeRequest();
  bool Transmit(std::span<const std::uint8_t> frame, bool awaitReply, bool purge);
  void Log(Text message, LogColour colour = LogColour::Normal);
  // A red line that tells why the operation fails: the first one becomes
  // the operation's failure.
  void Red(Text message);
  // A red line that warns or asks the user, and is no failure.
  void RedNotice(Text message) { Log(std::move(message), LogColour::Red); }
  void StartTimer(IspTimer timer, int periodMs);
  void StopTimer(IspTimer timer);
  void StopProtocolTimers();
  void SetProgressRange(int low, int high);
  void SetProgress(int position);
  void TransferProgress();
  void ShowIdle();
  void CloseSerialLink();
  void Ended(IspOutcome outcome);
  std::string Elapsed() const;

  void BeginOperation(IspJob job, int operation);
  void ContinueStart();
  void StartHandshake();
  void StartLoader();
  void SendFlashErase();
  void StartImageTransfer();
  bool SendBlock();
  bool SendNextBlock();
  void TransferComplete();
  void SendEndCommand(bool withTime = true);
  void FinishIspOperation(bool resetProgress = true);
  void FailIspOperation(IspOutcome outcome = IspOutcome::Failed);
  void ReopenAtGrantedRate();
  void Rewrite();
  bool CountRewrite();

  void IspReceiveByte(std::uint8_t byte);
  void OnHandshakeByte();
  void OnBaudGrant();
  void OnBaudTestByte();
  void OnModelCheck();
  void OnErase();
  void OnBlockAck();
  void OnFirstLoaderAck();
  void OnLoaderAck();
  void OnDownloaderReport();
  void OnDownloaderVerifyReport();
  void OnTimerTick(IspTimer timer);
  void Cancel();
  void Stop();
  void LinkLost();

  // The 6-byte acknowledgement AA 03 80 st x k: nullopt until complete or
  // when malformed (then discarded); else the status byte.
  std::optional<std::uint8_t> TakeAck();
  // The 7-byte downloader report AA 04 kind st x code k; after a malformed
  // one, reading resumes at the next AA 04 in it.
  struct Report {
    std::uint8_t kind, st, code;
  };
  std::optional<Report> TakeReport();
  void EndByReport(IspOutcome outcome);

  IspHost& host_;
  IspSettings settings_;
  EffectQueue effects_;
  std::deque<Event> deferred_;
  std::array<bool, 32> timerRunning_{};

  IspJob job_;
  std::array<std::uint8_t, 1001> rx_{};
  int rxCount_ = 0;
  IspStep step_ = IspStep::Idle;
  int operation_ = 0;  // 0 program, 4 verify
  bool busy_ = false;
  bool active_ = false;  // between a start and its OperationEnded
  Text failure_;          // the operation's first red line telling a failure
  bool viaDownloader_ = false;
  bool verifyMode_ = false;
  bool verifyStarted_ = false;
  int transferIndex_ = 0;
  int transferEnd_ = 0;
  bool moreBlocks_ = false;
  std::uint8_t blockArea_ = 0;
  int baudPhase_ = 0;
  std::uint8_t newBaudIndex_ = 0;
  std::uint32_t startTick_ = 0;
  bool pageEraseAck_ = false;  // step 6: the next acknowledgement is the page erase's
  int furthestAccepted_ = -1;  // highest block of this transfer acknowledged so far
  int rewritesInARow_ = 0;     // refusals since the transfer last moved past a refused block
};

}  // namespace nrflash
