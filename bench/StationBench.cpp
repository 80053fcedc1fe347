// SPDX-License-Identifier: MIT
// Throughput of the production station: a 16 KB image at 115200 baud into
// simulated chips with wire time emulated, on 1, 2 and 4 ports driven by
// one asio event loop, as `nrflash-cli station` drives them. Prints chips per
// hour, the scaling against one port, and the event loop's CPU time per chip
// (the thread running the engines; the simulated chips run in threads of
// their own). The chips are powered at once, so the figures are the tool's
// and the line's, not an operator's. Usage: bench_station [chips per port]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>

#include "cli/CliEventLoop.h"
#include "cli/StationPortRunner.h"
#include "core/ChipCatalog.h"
#include "image/ImageLoader.h"
#include "isp/LoaderImage.h"
#include "isp/StationTally.h"
#include "sim/SimSockets.h"

namespace {

// Programs a set of simulated chips once per port count and turns the tally and clocks into one
// table row each. main() makes the image and calls Run(), which builds its own chip pool, sockets,
// loop and runners, so nothing carries over between rows. Inside Run() control passes through
// callbacks: finished chips fill the tally, the full tally ends the ports, and the last port to
// stop quits the loop. ThreadCpuSeconds() reads the calling thread's clock, so both readings of a
// pair must come from the same thread.
double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

struct Result {
  // Includes the failed chips; chips - failed is the number that should hold the image.
  int chips = 0;
  int failed = 0;
  double wallSeconds = 0;
  double cpuSeconds = 0;
  double wireSecondsPerChip = 0;
};

Result Run(int ports, int chipsPerPort, const nrflash::ImagePtr& image,
           const nrflash::ChipModel& model) {
  using namespace nrflash;
  const int total = ports * chipsPerPort;
  sim::ChipSimOptions base;
  base.model = model.code;
  base.emulateWireTime = true;
  // One profile for each chip of the run: 4 ports with 5 chips each make a pool of 20.
  auto pool = std::make_shared<sim::ChipPool>(base, std::vector<sim::ChipProfile>(static_cast<std::size_t>(total)));
  auto sockets = sim::SimSockets::Start(pool, ports, 1000);
  if (!sockets) std::exit(1);

  IspJob job;
  job.image = image;
  job.ImageChecksum = image->ImageChecksum;
  job.modelWord = model.IspModelWord;
  const auto loader = LoaderImage(ChipSeriesOf(model.code));
  job.loader.assign(loader.begin(), loader.end());
  job.UpgradeBaudIndex = 8;  // 115200

  cli::CliEventLoop loop;
  StationTally tally(static_cast<std::size_t>(ports), 0);
  std::vector<std::unique_ptr<cli::StationPortRunner>> runners;
  bool ending = false;
  cli::StationCallbacks callbacks;
  callbacks.chipDone = [&](std::size_t port, const ChipResult& result) {
    tally.Record(port, result);
    if (tally.Totals().Finished() >= total && !ending) {
      // Set before the loop, so a chipDone raised from within Finish() could not start a second
      // round.
      ending = true;
      for (auto& r : runners) r->Port().Finish();
    }
  };
  callbacks.stateChanged = [&](std::size_t, StationPortState state, std::string_view) {
    if (state != StationPortState::Stopped) return;
    // Every port that stops checks them all, and the loop is left running until none is still
    // busy.
    for (auto& r : runners)
      if (r->Port().State() != StationPortState::Stopped) return;
    loop.Post([&] { loop.Quit(); });
  };
  for (int i = 0; i < ports; ++i) {
    runners.push_back(std::make_unique<cli::StationPortRunner>(
        loop.Io(), static_cast<std::size_t>(i), sockets->Ports()[static_cast<std::size_t>(i)], job,
        IspSettings{}, StationPortSettings{}, callbacks));
  }

  std::chrono::steady_clock::time_point wall{};
  double cpuStart = 0;
  // The clocks start inside the loop, on the thread that calls Run(), which leaves building the
  // sockets and runners out of the figures.
  loop.Post([&] {
    wall = std::chrono::steady_clock::now();
    cpuStart = ThreadCpuSeconds();
    for (auto& r : runners) r->Port().Start();
  });
  loop.Run();
  Result result;
  result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
  result.cpuSeconds = ThreadCpuSeconds() - cpuStart;
  result.chips = tally.Totals().Finished();
  result.failed = tally.Totals().failed;
  // The runners go first, while the loop, tally and callbacks they refer to still exist and before
  // their sockets stop.
  runners.clear();
  sockets->Stop();
  double wire = 0;
  int holding = 0;
  for (const sim::ChipFate& f : pool->Fates()) {
    wire += f.counters.wireSeconds;
    if (f.flash == image->bytes) ++holding;
  }
  result.wireSecondsPerChip = pool->Fates().empty() ? 0 : wire / static_cast<double>(pool->Fates().size());
  // Checks the tally against the flash contents: 20 finished with 1 failed needs 19 chips holding
  // the image.
  if (holding != result.chips - result.failed) std::printf("  (the chips do not match the counts!)\n");
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number reads as 0 and is raised to 1.
  const int chipsPerPort = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const nrflash::ChipModel& model = *nrflash::FindChipByName("NR7QKM1014");
  std::vector<std::uint8_t> file(16 * 1024);
  // The fixed seed gives the same image on every run, so results can be compared.
  std::mt19937 random(11);
  for (auto& b : file) b = static_cast<std::uint8_t>(random());
  const nrflash::LoadResult loaded = nrflash::BuildImageFromRaw(file, model.code, nrflash::WorkMode::Isp);

  std::printf("16 KB image, 115200 baud, wire time emulated, %d chips per port\n", chipsPerPort);
  std::printf("%-6s %6s %8s %10s %9s %14s %13s\n", "ports", "chips", "wall s", "chips/h", "scaling",
              "wire s/chip", "CPU ms/chip");
  double onePort = 0;
  // One port must come first, as its rate divides the others: 5 chips in 20 s is 900 an hour, 20
  // in 25 s is 2880, shown as 3.20x.
  for (int ports : {1, 2, 4}) {
    const Result r = Run(ports, chipsPerPort, loaded.image, model);
    const double perHour = r.chips * 3600.0 / r.wallSeconds;
    if (ports == 1) onePort = perHour;
    std::printf("%-6d %6d %8.2f %10.0f %8.2fx %14.3f %13.2f%s\n", ports, r.chips, r.wallSeconds, perHour,
                perHour / onePort, r.wireSecondsPerChip, r.cpuSeconds * 1000 / std::max(1, r.chips),
                r.failed > 0 ? "  (chips failed)" : "");
  }
  return 0;
}
