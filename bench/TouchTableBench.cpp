// SPDX-License-Identifier: MIT
// Cost of one full refresh of the touch channel table: a whole poll answer
// for 24 channels (channel count, list, base / current / threshold triples,
// reference values, key bitmap) fed byte by byte into the touch state and
// the table refreshed from it once, as the window does per poll, with and
// without painting the table afterwards. Runs on the offscreen platform
// unless QT_QPA_PLATFORM says otherwise.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include "app/TouchChannelTable.h"
#include "touch/TouchReceiver.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Add(Bytes& out, std::uint8_t type, const Bytes& payload) {
  const Bytes f = nrflash::TouchReportFrame(type, payload);
  out.insert(out.end(), f.begin(), f.end());
}

// A poll answer whose values differ with `round`, so every value cell changes.
Bytes PollAnswer(int round) {
  Bytes out;
  Add(out, 0x81, {24});
  Bytes list{24};
  for (std::uint8_t tp = 0; tp < 24; ++tp) list.push_back(tp);
  Add(out, 0x82, list);
  for (std::uint8_t type : {0x83, 0x84, 0x85}) {
    Bytes p{24};
    for (std::uint8_t slot = 0; slot < 24; ++slot) {
      const int v = 1000 + slot * 10 + (type - 0x83) * 3 + round % 7;
      p.insert(p.end(), {slot, static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v & 0xFF)});
    }
    Add(out, type, p);
  }
  Add(out, 0x86, {0x05, static_cast<std::uint8_t>(round & 0xFF)});
  Add(out, 0x87, {0x05, 0x10});
  Add(out, 0x88, {0, 0, 0, static_cast<std::uint8_t>(1u << (round % 8))});
  return out;
}

struct Table {
  nrflash::CListCtrlCl list;
  nrflash::ListTouchTable cells{list};
  nrflash::TouchTableRefresher refresher;
  nrflash::TouchState state;
  nrflash::TouchReceiver receiver;
  Table() {
    list.resize(720, 420);
    nrflash::InitTouchTable(list);
    list.show();
    state.TouchRunning = true;
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  void Apply(const Bytes& answer) {
    for (std::uint8_t b : answer) receiver.Receive(b, state);
    refresher.Show(state.shown, cells);
  }
};

void BM_FullRefresh24Channels(benchmark::State& state) {
  const bool paint = state.range(0) != 0;
  Table t;
  const Bytes answers[2] = {PollAnswer(0), PollAnswer(1)};
  QImage target(t.list.size(), QImage::Format_ARGB32_Premultiplied);
  int round = 0;
  for (auto _ : state) {
    t.Apply(answers[round++ & 1]);
    if (paint) {
      t.list.render(&target);
      benchmark::DoNotOptimize(target.constBits());
    }
  }
  state.counters["bytes"] = static_cast<double>(answers[0].size());
}
BENCHMARK(BM_FullRefresh24Channels)->Arg(0)->Arg(1)->ArgName("paint")->Unit(benchmark::kMicrosecond);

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
