// SPDX-License-Identifier: MIT
// The downloader box, as a peer driven byte by byte and by its clock.
//
// The box answers the handshake with "OK" FF and runs a session like the
// chip's boot loader, but FLASH blocks go into its own image store (sized by
// the model word of 0x04), and its work starts when the session ends:
//   - after 0x07 it reports, 7 bytes each (AA 04 kind st x code k), that the
//     image arrived (phase 0), then either why no target was written (phase 1
//     no target, 0x11 target power still on, 2 with st != 0 wrong model) or
//     erases the target (phase 2), writes it (phase 3, progress 0x8C rising to
//     100 %) and is done (phase 4). Power missing (0x12) is reported and the
//     box goes on once power comes, after a set delay.
//   - after 0x0F (model word, image checksum) it reports the verify result
//     (0x43): 2 no target, 3 wrong model, 4 verifying, then 0 equal / 1 differ.
// Reports are spread over the time the box needs for its target; 0x10 stops
// them. After the last report the box waits for a handshake at 1200 again.
// Told to hang up at "reports", it closes the line after its first report.
#pragma once

#include <deque>

#include "sim/PeerLink.h"
#include "sim/SimPeer.h"

namespace nrflash::sim {

class DownloaderPeer final : public SimPeer {
 public:
  explicit DownloaderPeer(DownloaderSimOptions options);

  PeerActions Receive(std::uint8_t byte, std::uint32_t lineBaud, SimMicros now) override;
  PeerActions Tick(SimMicros now) override;
  std::optional<SimMicros> NextWakeUp() const override;
  std::vector<std::uint8_t> Flash() const override { return target_; }
  std::vector<std::uint8_t> StoredImage() const override;
  SimCounters Counters() const override { return link_.Counters(); }

  std::uint32_t Baud() const { return link_.Baud(); }
  bool InSession() const { return link_.InSession(); }
  bool Reporting() const { return !plan_.empty(); }

 private:
  // One report of the plan and what the box does to its target just before.
  struct Step {
    SimMicros at = 0;
    Frame report;
    bool eraseTarget = false;
    std::uint32_t writeTargetUpTo = 0;  // blocks of the image on the target after this step
    double workSeconds = 0;             // target time this step stands for
  };

  PeerActions OnFrame(const Frame& frame);
  PeerActions ModelCheck(const Frame& frame);
  PeerActions Erase(const Frame& frame);
  PeerActions WriteBlock(const Frame& frame);
  // Plans the reports that follow 0x07 / 0x0F, from the end of that frame.
  void PlanProgramReports(SimMicros start);
  void PlanVerifyReports(SimMicros start, std::uint16_t modelWord, std::uint32_t checksum);
  // Power options shared by both plans; false when the plan ends here.
  bool PlanTargetPower(SimMicros& t);
  void Add(SimMicros at, Frame report, double workSeconds = 0);
  void ApplyToTarget(const Step& step);
  void EndSession();

  const DownloaderSimOptions options_;
  const std::uint16_t targetModelWord_;
  PeerLink link_;
  std::vector<std::uint8_t> target_;
  std::vector<std::uint8_t> store_;  // empty until a model word sets its size
  std::uint16_t imageModelWord_ = 0;
  std::uint32_t storedBlocks_ = 0;   // image blocks 0 .. storedBlocks_-1 received
  std::uint32_t targetBlocksWritten_ = 0;
  std::deque<Step> plan_;
  bool hungUp_ = false;
};

}  // namespace nrflash::sim
