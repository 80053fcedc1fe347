// SPDX-License-Identifier: MIT
// Programs a 32 KB image into the simulated chip at 115200 baud with wire
// time emulated, through the real serial path (QSerialPort on a pty), and
// prints the measured time next to the protocol's lower bound for the same
// run: the wire time of every byte in both directions and the simulated
// flash time (both as the peer accounted them), plus the protocol's own
// pauses. Usage: bench_isp_program [runs]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <random>

#include "core/ChipCatalog.h"
#include "image/ImageLoader.h"
#include "isp/LoaderImage.h"
#include "isp/QtIspHost.h"
#include "sim/PtyPeer.h"

namespace {

// With NRFLASH_BENCH_VERBOSE set, every log line is printed with the time
// since the start, to see where a run spends its time.
struct QuietLog : nrflash::LogSink {
  QElapsedTimer* clock = nullptr;
  bool verbose = qEnvironmentVariableIsSet("NRFLASH_BENCH_VERBOSE");
  void AppendLine(const nrflash::LogEntry& e) override {
    if (verbose && clock) std::printf("  %8.3f %s\n", clock->nsecsElapsed() / 1e9, e.Line().c_str());
  }
};
struct QuietNotifier : nrflash::Notifier {
  void ShowMessage(const nrflash::Text& text, const nrflash::Text&) override {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
  }
};

// Pauses of one program run with the chip answering: 10 ms before the first
// open, the first handshake tick (16 ms), the reopen timer (10 ms), the
// settle after closing (100 ms) and 10 ms before reopening, 100 ms before
// and after the baud test, and the settle after the final close (100 ms).
constexpr double kProtocolPauses = (10 + 16 + 10 + 100 + 10 + 100 + 100 + 100) / 1000.0;

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
  QCoreApplication app(argc, argv);
  const nrflash::ChipModel& model = *nrflash::FindChipByName("NR7QKM1014");

  std::vector<std::uint8_t> file(0x8000);
  std::mt19937 random(7);
  for (auto& b : file) b = static_cast<std::uint8_t>(random());
  nrflash::LoadResult loaded = nrflash::BuildImageFromRaw(file, model.code, nrflash::WorkMode::Isp);

  std::printf("%-4s %12s %14s %8s\n", "run", "measured s", "lower bound s", "ratio");
  for (int run = 1; run <= runs; ++run) {
    nrflash::sim::ChipSimOptions options;
    options.model = model.code;
    options.emulateWireTime = true;
    options.flashWriteUs = 2000;
    auto peer = nrflash::sim::PtyPeer::StartChip(options);
    if (!peer) return 1;

    QuietLog log;
    QuietNotifier notifier;
    nrflash::CSerialPort link(notifier);
    nrflash::QtIspHost host(link, log);
    nrflash::IspOutcome outcome = nrflash::IspOutcome::Failed;
    QObject::connect(&host, &nrflash::QtIspHost::operationEnded, [&](const nrflash::IspResult& r) {
      outcome = r.outcome;
      app.quit();
    });

    nrflash::IspJob job;
    job.port = peer->SlavePath();
    job.image = loaded.image;
    job.modelWord = model.IspModelWord;
    const auto loader = nrflash::LoaderImage(nrflash::ChipSeriesOf(model.code));
    job.loader.assign(loader.begin(), loader.end());
    job.UpgradeBaudIndex = 8;  // 115200

    QElapsedTimer timer;
    timer.start();
    log.clock = &timer;
    host.engine().StartIspProgram(job);
    app.exec();
    const double measured = timer.nsecsElapsed() / 1e9;
    peer->Stop();

    const nrflash::sim::SimCounters c = peer->Counters();
    const double bound = c.wireSeconds + c.flashSeconds + kProtocolPauses;
    const bool ok = outcome == nrflash::IspOutcome::Written && peer->Flash() == loaded.image->bytes;
    std::printf("%-4d %12.3f %14.3f %8.3f%s\n", run, measured, bound, measured / bound, ok ? "" : "  (FAILED)");
  }
  return 0;
}
