// SPDX-License-Identifier: MIT
// The link to the offline programmer: whole HID reports, written and read
// on one open device. Backends: hidapi (a USB programmer), a Unix
// SOCK_SEQPACKET socket (a programmer served by another process), and the
// simulated programmer in this process.
//
// Threads: Read and Write are called on the link's own thread
// (ProgrammerReader), never on the UI thread, as either may wait on the
// device; Interrupt may be called from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "programmer/ProgrammerHost.h"

namespace nrflash {

// The programmer's USB identity.
inline constexpr std::uint16_t kProgrammerVendorId = 0xFFCA;
inline constexpr std::uint16_t kProgrammerProductId = 0x0123;

enum class HidReadStatus {
  Report,   // one input report was read
  Timeout,  // nothing within the time asked for
  Failed,   // the device failed or went away; the link is dead
};

class HidLink {
 public:
  virtual ~HidLink() = default;

  // Writes one output report (kOutReportSize bytes, report id first).
  virtual bool Write(std::span<const std::uint8_t> report) = 0;
  // Waits at most `timeoutMs` for one input report and puts it in `report`
  // (report id first, at most kInReportSize bytes).
  virtual HidReadStatus Read(std::vector<std::uint8_t>& report, int timeoutMs) = 0;
  // Makes a Read that waits now, or the next one, return at once
  // (Timeout when no report is there): a report to write, or a stop.
  virtual void Interrupt() {}
};

// One way of finding the programmer: a search that opens it.
struct OpenedProgrammer {
  ProgrammerSearch search;
  std::shared_ptr<HidLink> link;  // set when search.found
};

class ProgrammerBackend {
 public:
  virtual ~ProgrammerBackend() = default;
  virtual OpenedProgrammer FindProgrammer() = 0;
};

}  // namespace nrflash
