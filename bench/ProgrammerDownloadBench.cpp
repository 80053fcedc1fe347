// SPDX-License-Identifier: MIT
// Stores a 32 KB image in the simulated programmer served on a Unix socket,
// through the real path (socket link, reader thread, Qt event loop), with
// the programmer sending at most one report per millisecond (the pace of a
// full-speed HID interrupt endpoint). Prints the measured time next to the
// protocol's lower bound for the same run: 1 ms per request/reply pair plus
// the 100 ms pause before the start report. Usage: bench_programmer_download [runs]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <filesystem>
#include <random>
#include <unistd.h>

#include "core/ChipCatalog.h"
#include "image/ImageLoader.h"
#include "programmer/QtProgrammerHost.h"
#include "programmer/SocketBackend.h"
#include "sim/ProgrammerServer.h"

namespace {

struct QuietLog : nrflash::LogSink {
  void AppendLine(const nrflash::LogEntry&) override {}
};
struct QuietNotifier : nrflash::Notifier {
  void ShowMessage(const nrflash::Text& text, const nrflash::Text&) override {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
  QCoreApplication app(argc, argv);
  const nrflash::ChipModel& model = *nrflash::FindChipByName("NR7QKM1014");
  std::vector<std::uint8_t> file(0x8000);
  std::mt19937 random(7);
  for (auto& b : file) b = static_cast<std::uint8_t>(random());
  nrflash::LoadResult loaded = nrflash::BuildImageFromRaw(file, model.code, nrflash::WorkMode::Programmer);

  // Start, model, flash identity, length, the data blocks, checksum, file tag.
  const nrflash::DataBlockPlan plan = nrflash::PlanDataBlocks(loaded.image->FlashCapacity());
  const int pairs = 4 + static_cast<int>(plan.ReportCount()) + 2;
  const double bound = (nrflash::kStartPauseMs + pairs * 1.0) / 1000.0;

  const std::string path =
      (std::filesystem::temp_directory_path() / ("nrflash-bench-" + std::to_string(getpid()))).string();
  std::printf("%d request/reply pairs, report interval 1 ms\n", pairs);
  std::printf("%-4s %12s %14s %8s\n", "run", "measured s", "lower bound s", "ratio");
  for (int run = 1; run <= runs; ++run) {
    nrflash::sim::ProgrammerSimOptions options;
    options.reportIntervalUs = 1000;
    auto server = nrflash::sim::ProgrammerServer::Listen(options, path);
    if (!server) return 1;
    nrflash::SocketBackend backend(path);
    QuietLog log;
    QuietNotifier notifier;
    nrflash::QtProgrammerHost host(&backend, log, notifier);
    nrflash::ProgrammerOutcome outcome = nrflash::ProgrammerOutcome::Failed;
    QObject::connect(&host, &nrflash::QtProgrammerHost::operationEnded, [&](const nrflash::ProgrammerResult& r) {
      const nrflash::ProgrammerOutcome o = r.outcome;
      outcome = o;
      app.quit();
    });
    nrflash::ProgrammerJob job;
    job.image = loaded.image;
    job.modelWord = model.ProgrammerModelWord;
    job.modelName = std::string(model.DisplayName);

    QElapsedTimer timer;
    timer.start();
    host.engine().StartProgrammerDownload(job);
    app.exec();
    const double measured = timer.nsecsElapsed() / 1e9;
    const bool ok = outcome == nrflash::ProgrammerOutcome::Stored && server->State().image == loaded.image->bytes;
    std::printf("%-4d %12.3f %14.3f %8.3f%s\n", run, measured, bound, measured / bound, ok ? "" : "  (FAILED)");
  }
  return 0;
}
