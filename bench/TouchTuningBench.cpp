// SPDX-License-Identifier: MIT
// Touch tuning's engines: replaying a recorded session (polls per second of
// replay, each of 24 channels, sampled into the history and the signal and
// noise figures as the window does), and the graph of 24 channels from a
// full 10-minute history at the default 30 s span: taking in the visible
// stretch (Refresh), and that plus painting the widget, as at every redraw.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include "controls/TouchGraph.h"
#include "tests/support/FakeTouchHost.h"
#include "touch/TouchHistory.h"
#include "touch/TouchReplay.h"
#include "touch/TouchTuning.h"

namespace {

using nrflash::TouchSessionEvent;
using nrflash::TouchSessionEventKind;

std::vector<std::uint8_t> Report(std::uint8_t type, std::vector<std::uint8_t> payload) {
  return nrflash::TouchReportFrame(type, payload);
}

// A session of `polls` polls of a board with 24 channels, as recorded.
std::vector<TouchSessionEvent> Session(int polls) {
  std::vector<TouchSessionEvent> ev;
  auto add = [&](std::uint64_t ms, TouchSessionEventKind k, std::vector<std::uint8_t> b, std::uint32_t baud = 0) {
    ev.push_back({ms, k, baud, std::move(b)});
  };
  add(0, TouchSessionEventKind::Open, {}, 1200);
  add(1, TouchSessionEventKind::Tx, {0x55, 0x01, 0x11, 0x10});
  add(60, TouchSessionEventKind::Rx, Report(0x80, {0}));
  add(70, TouchSessionEventKind::Close, {});
  add(80, TouchSessionEventKind::Open, {}, 115200);
  add(110, TouchSessionEventKind::Rx, Report(0x80, {0}));
  std::vector<std::uint8_t> list{24};
  for (std::uint8_t tp = 0; tp < 24; ++tp) list.push_back(tp);
  for (int p = 0; p < polls; ++p) {
    const std::uint64_t t = 200 + 100ull * static_cast<std::uint64_t>(p);
    add(t, TouchSessionEventKind::Tx, {0x55, 0x01, 0x0A, 0x0B});
    std::vector<std::uint8_t> rx = Report(0x81, {24});
    auto append = [&rx](const std::vector<std::uint8_t>& f) { rx.insert(rx.end(), f.begin(), f.end()); };
    append(Report(0x82, list));
    for (std::uint8_t type : {0x83, 0x84, 0x85}) {
      // 24 triples do not fit one frame (32 at most, 99 bytes): two frames of 12.
      for (int half = 0; half < 2; ++half) {
        std::vector<std::uint8_t> payload{12};
        for (int i = 0; i < 12; ++i) {
          const int slot = half * 12 + i;
          const int v = type == 0x85 ? 60 : 1000 + (type == 0x84 ? (p * 7 + slot) % 5 - ((p / 10) % 24 == slot ? 120 : 0) : 0);
          payload.insert(payload.end(), {static_cast<std::uint8_t>(slot), static_cast<std::uint8_t>(v >> 8),
                                         static_cast<std::uint8_t>(v & 0xFF)});
        }
        append(Report(type, payload));
      }
    }
    const std::uint32_t bits = 1u << ((p / 10) % 24);
    append(Report(0x88, {static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
                         static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)}));
    add(t + 30, TouchSessionEventKind::Rx, rx);
  }
  return ev;
}

struct Sampler : nrflash::TouchReplayListener {
  const nrflash::TouchReplay* replay = nullptr;
  nrflash::TouchHistory history;
  nrflash::TouchTuning tuning;
  void Polled(std::uint64_t ms) override {
    history.Add(nrflash::SampleOf(replay->State(), static_cast<double>(ms) / 1000.0));
    tuning.AddPoll(replay->State());
  }
};

void BM_ReplayPolls(benchmark::State& st) {
  const auto events = Session(6000);  // 10 minutes
  for (auto _ : st) {
    Sampler sampler;
    nrflash::TouchReplay replay(events, sampler);
    sampler.replay = &replay;
    replay.AdvanceTo(replay.Duration());
    benchmark::DoNotOptimize(sampler.tuning.Channel(0).noise);
  }
  st.SetItemsProcessed(st.iterations() * 6000);  // polls of 24 channels
}
BENCHMARK(BM_ReplayPolls)->Unit(benchmark::kMillisecond);

// A full history of 24 channels, each touched in turn for a second.
const nrflash::TouchHistory& FullHistory() {
  static const nrflash::TouchHistory history = [] {
    nrflash::TouchHistory h;
    for (int i = 0; i < 6000; ++i) {
      nrflash::TouchHistorySample s;
      s.seconds = i * 0.1;
      s.activeMask = 0xFFFFFF;
      for (int tp = 0; tp < 24; ++tp) {
        const bool touched = (i / 10) % 24 == tp;
        s.difference[static_cast<std::size_t>(tp)] = (i * 7 + tp) % 5 - 2 + (touched ? 120 : 0);
        s.threshold[static_cast<std::size_t>(tp)] = 60;
        if (touched) s.touchedMask |= 1u << tp;
      }
      h.Add(s);
    }
    return h;
  }();
  return history;
}

void BM_GraphRefresh24Channels(benchmark::State& st) {
  nrflash::TouchGraph g;
  g.resize(430, 330);
  g.SetHistory(&FullHistory());
  for (int tp = 0; tp < 24; ++tp) g.SetChannelSelected(tp, true);
  for (auto _ : st) {
    g.Refresh();
    benchmark::DoNotOptimize(g.Curve(0)->difference.size());
  }
}
BENCHMARK(BM_GraphRefresh24Channels)->Unit(benchmark::kMillisecond);

void BM_GraphRefreshAndPaint24Channels(benchmark::State& st) {
  nrflash::TouchGraph g;
  g.resize(430, 330);
  g.SetHistory(&FullHistory());
  for (int tp = 0; tp < 24; ++tp) g.SetChannelSelected(tp, true);
  QImage image(g.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : st) {
    g.Refresh();
    g.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_GraphRefreshAndPaint24Channels)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::printf("history of 10 minutes at 10 Hz: %zu bytes (%zu bytes a sample)\n",
              nrflash::TouchHistory().MemoryBytes(), sizeof(nrflash::TouchHistorySample));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
