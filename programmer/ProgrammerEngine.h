// SPDX-License-Identifier: MIT
// The programmer engine: stores an image, its model, an optional burn limit
// and the file tag in the USB offline programmer, and logs the programmer's
// burn progress for its two chip sockets.
//
// How it works. A strict request/reply sequence: one output report is
// outstanding at a time, and only its reply (0x80 + the request's sub-code)
// moves the step (ProgrammerStep) on; any other reply is ignored and the
// step stays. Idle, the programmer's progress reports are logged; the
// download goes Start, Model, FlashId, Length, Data, LastData, Checksum,
// FileTag, whose reply ends it: "--> 烧录成功!".
// A model the programmer refuses, a checksum that differs from the image's,
// a reply that does not come within the reply timeout, and a link that
// fails (read or write) end the download at once with a red line. Reports
// are written on the link's own thread: SendOutReport only hands a report
// over, and a write that fails there comes back as OnWriteFailed.
//
// While the window is in ISP mode the reports (and a link failure) are
// held in order, and the reply timeout rests; leaving ISP mode hands them
// over and restarts the timeout. At most kHeldReportLimit reports are held:
// beyond that the oldest goes, and leaving ISP mode logs how many went. The
// engine never reads a clock: pauses and timeouts are the host's one-shot
// timers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>

#include "core/WorkMode.h"
#include "image/FirmwareImage.h"
#include "image/ProgrammerFileTag.h"
#include "programmer/ProgrammerHost.h"
#include "programmer/ProgrammerReports.h"

namespace nrflash {

// The reply a download waits for (the numbers are the ones the protocol's
// descriptions use).
enum class ProgrammerStep : int {
  Idle = 0,      // no download: progress reports (byte 1 = 0x00) are logged
  Start = 1,     // start sent (after a 100 ms pause once the programmer is found)
  FlashId = 2,   // flash identity asked
  Length = 3,    // length sent
  Data = 4,      // data blocks
  LastData = 5,  // the last data block sent
  Checksum = 6,  // checksum asked
  FileTag = 7,   // file tag sent; its reply ends the download
  Model = 8,     // model sent
};

// What one download stores, fixed when it starts.
struct ProgrammerJob {
  ImagePtr image;                   // FlashCapacity bytes
  std::uint16_t modelWord = 0;      // ProgrammerModelWord of the selected model
  std::string modelName;            // its DisplayName
  bool BurnLimitEnabled = false;
  std::uint32_t BurnLimit = 0;      // at most eight decimal digits
  FileTag fileTag{};                // ProgrammerFileTag
};

struct ProgrammerSettings {
  int replyTimeoutMs = 10000;
};

inline constexpr int kStartPauseMs = 100;
// Reports held while in ISP mode; a programmer burning chips for hours
// sends far more than anyone reads afterwards.
inline constexpr std::size_t kHeldReportLimit = 256;

class ProgrammerEngine {
 public:
  explicit ProgrammerEngine(ProgrammerHost& host, ProgrammerSettings settings = {});

  ProgrammerEngine(const ProgrammerEngine&) = delete;
  ProgrammerEngine& operator=(const ProgrammerEngine&) = delete;

  void StartProgrammerDownload(ProgrammerJob job);
  void CancelProgrammerDownload();
  // Finds the programmer and reads its progress reports without a
  // download; false (the search said why) when there is none.
  bool ListenToProgrammer();

  // One input report as read (any length; zero-padded to kInReportSize).
  void OnInputReport(std::span<const std::uint8_t> report);
  // The reader ended on a failed read: the programmer is gone.
  void OnLinkFailed();
  // A report handed to SendOutReport could not be written: the link is dead.
  void OnWriteFailed();
  void OnTimer(ProgrammerTimer timer);
  void SetWorkMode(WorkMode mode);

  ProgrammerStep DownloadStep() const { return step_; }
  bool Downloading() const { return step_ != ProgrammerStep::Idle; }
  std::uint32_t DataBlockCount() const { return DataBlockCount_; }
  std::uint32_t DataBlockIndex() const { return DataBlockIndex_; }
  bool Holding() const { return holding_; }
  std::size_t HeldReports() const { return heldReports_; }

 private:
  struct Event {
    enum class Kind { Report, LinkFailed, WriteFailed } kind = Kind::Report;
    InputReport report;
  };

  bool Search();
  void Take(const Event& event);
  void Hold(const Event& event);
  void Dispatch(const Event& event);
  void HandleReport(const InputReport& report);
  void HandleProgressReport(const InputReport& report);
  void SendStartReport();

  // Sends a request and awaits its reply; false (download ended) when the
  // write failed.
  bool Request(const OutReport& report);
  void SendNextDataBlock();
  void StartReplyTimer();
  void StopReplyTimer();
  // A red line during a download is its failure, the first one counting.
  void Log(const Text& message, LogColour colour = LogColour::Normal) {
    if (colour == LogColour::Red && failure_.empty() && (step_ != ProgrammerStep::Idle || starting_ || downloadStarting_)) failure_ = message;
    host_.Log(colour, message);
  }
  void Ended(ProgrammerOutcome outcome);
  void Fail(std::string_view redLine, ProgrammerOutcome outcome);
  void End(ProgrammerOutcome outcome);

  ProgrammerHost& host_;
  ProgrammerSettings settings_;
  Text failure_;                   // the download's first red line
  bool downloadStarting_ = false;  // within StartProgrammerDownload's search

  ProgrammerJob job_;
  ProgrammerStep step_ = ProgrammerStep::Idle;
  bool starting_ = false;  // found, waiting out the pause before the start report
  DataBlockPlan plan_;
  std::uint32_t DataBlockCount_ = 0;
  std::uint32_t DataBlockIndex_ = 0;
  bool DataSent_ = false;

  bool holding_ = false;
  bool replyTimerRunning_ = false;
  bool replyTimerResting_ = false;  // stopped while held; restarts on release
  bool pauseTimerRunning_ = false;
  std::deque<Event> held_;
  std::size_t heldReports_ = 0;   // input reports among held_
  std::size_t droppedReports_ = 0;  // the oldest held reports, let go since the hold began
};

}  // namespace nrflash
