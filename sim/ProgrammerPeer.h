// SPDX-License-Identifier: MIT
// The simulated offline programmer: what a USB programmer of the NR7QKM
// family answers on its HID reports, and the burn cycles it then runs on
// its two chip sockets.
//
// It answers each request with its reply code, keeps the image it receives
// (60-byte blocks placed by their index, inside the length it was told),
// answers the checksum query with the checksum of what it received, stores
// model, limit and file tag, and reports burn cycles: 0x30, then per chip
// erase, write, oscillator check and done (or the chip's error). It stops
// burning once the limit is reached. Reports with a wrong check byte or
// another length are ignored, as the device would drop them.
//
// Input reports go out no faster than one per report interval (a
// full-speed interrupt endpoint is polled once per millisecond). The peer
// never sleeps or reads a clock: the adapter hands it the time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "image/ProgrammerFileTag.h"
#include "sim/PeerActions.h"

namespace nrflash::sim {

// A request the simulated programmer can be told to treat differently.
struct ProgrammerStep {
  enum class Kind { Start, Model, FlashId, Length, Block, Checksum, FileTag };
  Kind kind = Kind::Start;
  std::uint32_t block = 0;  // Kind::Block: the block index

  friend bool operator==(const ProgrammerStep&, const ProgrammerStep&) = default;
};

// "start", "model", "flash-id", "length", "block:N", "checksum" or "file-tag".
std::optional<ProgrammerStep> ParseProgrammerStep(std::string_view text);

struct ProgrammerSimOptions {
  // At most one input report per interval.
  std::uint32_t reportIntervalUs = 1000;
  // Bytes of each input report, report id included.
  std::uint32_t inReportSize = 65;
  bool wrongChecksum = false;
  bool refuseModel = false;
  // Stop answering from this request on (until the next start report).
  std::optional<ProgrammerStep> silentAt;
  // Unplug (close the link) instead of answering this request, once.
  std::optional<ProgrammerStep> unplugAt;
  // Start a burn cycle this often once an image is stored (0: on demand only).
  std::uint32_t burnEveryMs = 0;
  // Time between the status reports of a burn cycle.
  std::uint32_t burnStepMs = 150;
  // The chip fails in every n-th cycle (1: every cycle; 0: never).
  std::uint32_t chip1FailsEvery = 0;
  std::uint32_t chip2FailsEvery = 0;
  // Start with an image stored, as after an earlier download.
  bool preloaded = false;
};

struct ProgrammerPeerState {
  bool stored = false;              // a download ended with the file tag
  std::vector<std::uint8_t> image;  // what was received, FF where nothing came
  std::uint16_t modelWord = 0;
  std::string modelName;
  bool limitOn = false;
  std::uint32_t limit = 0;
  FileTag fileTag{};
  std::uint32_t burnCycles = 0;
  std::uint32_t chipsBurned = 0;    // chips done since the image was stored
  std::uint32_t chipsFailed = 0;
  std::uint64_t reportsIn = 0;      // well-formed output reports
  std::uint64_t badReports = 0;     // wrong length, report id or check byte
  std::uint64_t dataBlocks = 0;     // data reports placed in the image
  std::uint64_t reportsOut = 0;
};

class ProgrammerPeer {
 public:
  explicit ProgrammerPeer(ProgrammerSimOptions options);

  struct Actions {
    std::vector<Transmission> reports;  // each one input report (baud unused)
    bool unplug = false;                // close the link now, nothing more sent
  };

  Actions Receive(std::span<const std::uint8_t> report, SimMicros now);
  // Runs a burn cycle now if the image and the limit allow it.
  Actions BurnCycle(SimMicros now);
  // The automatic burn cycles.
  Actions Tick(SimMicros now);
  std::optional<SimMicros> NextWakeUp() const;

  const ProgrammerPeerState& State() const { return state_; }

 private:
  Actions Reply(std::uint8_t code, SimMicros now, std::vector<std::uint8_t> data = {});
  void Queue(Actions& actions, std::vector<std::uint8_t> report, SimMicros notBefore);
  std::vector<std::uint8_t> InputReport(std::uint8_t code, std::span<const std::uint8_t> data) const;
  bool Matches(const std::optional<ProgrammerStep>& step, const ProgrammerStep& request) const;
  bool MayBurn() const;

  ProgrammerSimOptions options_;
  ProgrammerPeerState state_;
  bool downloading_ = false;  // between a start report and the file tag
  bool silent_ = false;
  std::uint32_t capacity_ = 0;
  SimMicros lastReportAt_ = -1'000'000'000;
  std::optional<SimMicros> nextBurnAt_;
};

}  // namespace nrflash::sim
