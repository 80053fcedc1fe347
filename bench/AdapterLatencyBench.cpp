// SPDX-License-Identifier: MIT
// Programs a 32 KB image through the real serial path (QSerialPort on a pty)
// into a simulated peer whose replies reach the tool as through a USB-serial
// adapter with the given latency timer, and reports the measured time next
// to the protocol's lower bound for the same run: the wire time of every
// byte both ways (but the chip's baud test, which crosses within a pause
// of the protocol, and the box's progress reports, which cross while it
// writes its target), the peer's flash (or target) time, the protocol's own
// pauses, and the time the adapter held each reply the tool had to wait for
// (a stop-and-wait protocol cannot win that back). Counters: bound_s (the
// bound), held_s (the adapter's share of it), rig_late_s (how much later
// than due the simulator's thread put replies on the line, on a busy
// machine: the test rig's delay, not the tool's), ratio ((measured -
// rig_late_s) / bound, the mean of the runs) and best_ratio (the best run:
// a busy machine only ever adds time).
//
//   chip/115200/L   the chip's boot loader at 115200 baud, latency L ms
//   box/460800/L    the downloader box at its own 460800 baud, latency L ms
//                   (the box writes its target afterwards, 1 ms per block)
//
// Usage: bench_adapter_latency [--benchmark_filter=...]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <random>

#include "core/ChipCatalog.h"
#include "image/ImageLoader.h"
#include "isp/LoaderImage.h"
#include "isp/QtIspHost.h"
#include "sim/AdapterLatency.h"
#include "sim/LineRate.h"
#include "sim/PtyPeer.h"

namespace {

struct QuietLog : nrflash::LogSink {
  void AppendLine(const nrflash::LogEntry&) override {}
};
struct QuietNotifier : nrflash::Notifier {
  void ShowMessage(const nrflash::Text& text, const nrflash::Text&) override {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
  }
};

// Pauses of one program run: 10 ms before the first open, the first
// handshake tick (16 ms), the reopen timer (10 ms), the settle after closing
// (100 ms) and 10 ms before reopening, then for the chip 100 ms before and
// after the baud test; and the settle after the final close (100 ms).
constexpr double kChipPauses = (10 + 16 + 10 + 100 + 10 + 100 + 100 + 100) / 1000.0;
constexpr double kBoxPauses = (10 + 16 + 10 + 100 + 10 + 100) / 1000.0;

struct Run {
  double measured = 0;
  double bound = 0;
  double held = 0;
  double rigLate = 0;
  bool ok = false;
};

const nrflash::ChipModel& Model() { return *nrflash::FindChipByName("NR7QKM1014"); }

const nrflash::LoadResult& Image() {
  static const nrflash::LoadResult loaded = [] {
    std::vector<std::uint8_t> file(0x8000);
    std::mt19937 random(7);
    for (auto& b : file) b = static_cast<std::uint8_t>(random());
    return nrflash::BuildImageFromRaw(file, Model().code, nrflash::WorkMode::Isp);
  }();
  return loaded;
}

Run ProgramOnce(bool box, std::uint32_t latencyMs) {
  const nrflash::ChipModel& model = Model();
  std::unique_ptr<nrflash::sim::PtyPeer> peer;
  if (box) {
    nrflash::sim::DownloaderSimOptions o;
    o.targetModel = model.code;
    o.emulateWireTime = true;
    o.adapterLatencyMs = latencyMs;
    peer = nrflash::sim::PtyPeer::StartDownloader(o);
  } else {
    nrflash::sim::ChipSimOptions o;
    o.model = model.code;
    o.emulateWireTime = true;
    o.flashWriteUs = 2000;
    o.adapterLatencyMs = latencyMs;
    peer = nrflash::sim::PtyPeer::StartChip(o);
  }
  if (!peer) return {};

  QuietLog log;
  QuietNotifier notifier;
  nrflash::CSerialPort link(notifier);
  nrflash::QtIspHost host(link, log);
  nrflash::IspOutcome outcome = nrflash::IspOutcome::Failed;
  QObject::connect(&host, &nrflash::QtIspHost::operationEnded, [&](const nrflash::IspResult& r) {
    outcome = r.outcome;
    QCoreApplication::quit();
  });

  nrflash::IspJob job;
  job.port = peer->SlavePath();
  job.image = Image().image;
  job.modelWord = model.IspModelWord;
  const auto loader = nrflash::LoaderImage(nrflash::ChipSeriesOf(model.code));
  job.loader.assign(loader.begin(), loader.end());
  job.UpgradeBaudIndex = 8;  // 115200; the box grants its own rate

  QElapsedTimer timer;
  timer.start();
  host.engine().StartIspProgram(job);
  QCoreApplication::exec();
  Run r;
  r.measured = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  peer->Stop();

  const nrflash::sim::SimCounters c = peer->Counters();
  r.held = c.adapterHoldSeconds;
  r.rigLate = c.lateSeconds;
  r.bound = c.wireSeconds + c.flashSeconds + c.adapterHoldSeconds + (box ? kBoxPauses : kChipPauses);
  if (!box) {
    // The chip's baud test and its 255-byte answer (its last packet held by
    // the adapter) cross within the 100 ms pause after the test.
    constexpr std::size_t kLastPacket = nrflash::kBaudTestLength % nrflash::sim::AdapterLatency::kPacketBytes;
    double exchange = nrflash::sim::WireSeconds(nrflash::BaudTestFrame().size() + nrflash::kBaudTestLength, 115200);
    if (latencyMs > 0) exchange += latencyMs / 1000.0 - nrflash::sim::WireSeconds(kLastPacket - 1, 115200);
    r.bound -= std::min(exchange, 0.1);
  }
  // The box's progress reports cross the line while it writes its target;
  // only the last one adds to the run.
  if (box && c.reportsSent > 1) {
    r.bound -= nrflash::sim::WireSeconds(nrflash::kReportLength * (c.reportsSent - 1),
                                         nrflash::BaudRateTable[nrflash::kDownloaderBaudIndex]);
  }
  r.ok = outcome == nrflash::IspOutcome::Written && peer->Flash() == Image().image->bytes;
  return r;
}

void Program(benchmark::State& state, bool box) {
  const auto latencyMs = static_cast<std::uint32_t>(state.range(0));
  double bound = 0, held = 0, rigLate = 0, ratio = 0, best = 1e9;
  for (auto _ : state) {
    const Run r = ProgramOnce(box, latencyMs);
    if (!r.ok) {
      state.SkipWithError("the program run failed");
      return;
    }
    state.SetIterationTime(r.measured);
    bound += r.bound;
    held += r.held;
    rigLate += r.rigLate;
    ratio += (r.measured - r.rigLate) / r.bound;
    best = std::min(best, (r.measured - r.rigLate) / r.bound);
  }
  state.counters["bound_s"] = benchmark::Counter(bound, benchmark::Counter::kAvgIterations);
  state.counters["held_s"] = benchmark::Counter(held, benchmark::Counter::kAvgIterations);
  state.counters["rig_late_s"] = benchmark::Counter(rigLate, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = benchmark::Counter(ratio, benchmark::Counter::kAvgIterations);
  state.counters["best_ratio"] = best;
}

void ChipAt115200(benchmark::State& state) { Program(state, false); }
void BoxAt460800(benchmark::State& state) { Program(state, true); }

BENCHMARK(ChipAt115200)->Name("chip/115200")->Arg(0)->Arg(1)->Arg(16)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);
BENCHMARK(BoxAt460800)->Name("box/460800")->Arg(0)->Arg(1)->Arg(16)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
