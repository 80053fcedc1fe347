// SPDX-License-Identifier: MIT
// Cost of appending log lines to the log window control: 10 000 lines into
// an empty log, and into a log that already holds about 50 000 lines, with
// the deferred scroll and the repaint of the shown control included. Runs on
// the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <QApplication>

#include "controls/CRichEditCtrlEx.h"
#include "core/LogLine.h"

namespace {

constexpr int kBatch = 10000;

std::tm FixedTime() {
  std::tm t{};
  t.tm_hour = 14;
  t.tm_min = 5;
  t.tm_sec = 9;
  return t;
}

// Lines as the ISP download writes them, every tenth one red, one in fifty
// with a link.
void AppendBatch(nrflash::Logger& logger, int first) {
  for (int i = first; i < first + kBatch; ++i) {
    if (i % 50 == 0) {
      logger.Line("--> 说明见 http://example.com/nr7qkm 第 " + std::to_string(i) + " 行");
    } else if (i % 10 == 0) {
      logger.Red("--> 第 " + std::to_string(i) + " 块写入失败, 重试");
    } else {
      logger.Line(nrflash::FormatText("--> 写入地址 0x%.8x 成功, 校验码 %.8X", i * 64, i * 2654435761u));
    }
  }
}

std::unique_ptr<nrflash::CRichEditCtrlEx> MakeLog() {
  auto log = std::make_unique<nrflash::CRichEditCtrlEx>();
  log->SetMode(nrflash::CRichEditCtrlEx::ModeLog);
  log->setReadOnly(true);
  log->resize(720, 120);
  log->show();
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  return log;
}

void BM_Append10000Lines(benchmark::State& state) {
  const int prefill = static_cast<int>(state.range(0));
  auto log = MakeLog();
  nrflash::Logger logger(*log, FixedTime);
  int lines = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (lines != prefill) {
      log->ClearLog();
      for (lines = 0; lines < prefill; lines += kBatch) AppendBatch(logger, lines);
      QCoreApplication::processEvents();
    }
    state.ResumeTiming();
    AppendBatch(logger, lines);
    QCoreApplication::processEvents();  // the queued scroll and the repaint
    lines += kBatch;
  }
  state.counters["blocks"] = static_cast<double>(log->document()->blockCount());
  // Seconds per appended line.
  state.counters["per_line"] = benchmark::Counter(static_cast<double>(kBatch) * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Append10000Lines)->Arg(0)->Arg(50000)->ArgName("prefill")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  QApplication app(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
