// SPDX-License-Identifier: MIT
// Repaint cost of the hex editor on the write-buffer page: one full 800x500
// viewport of a 128 KB image, and a Page Down walk from the top to the end
// with a repaint after every page. Runs on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>

#include "controls/CHexEditBase.h"

namespace {

constexpr QSize kViewport(800, 500);

// A page-configured editor on its own window, its viewport exactly kViewport.
std::unique_ptr<nrflash::CHexEditBase> MakeEdit(bool focused) {
  auto edit = std::make_unique<nrflash::CHexEditBase>();
  std::vector<std::uint8_t> image(0x20000);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
  edit->SetAddressDigits(5);
  edit->SetShowAddress(true);
  edit->SetBytesPerRow(16);
  edit->SetShowAscii(true);
  edit->SetData(image);
  edit->resize(kViewport);
  edit->show();
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  edit->resize(kViewport + (edit->size() - edit->viewport()->size()));
  if (focused) {
    edit->activateWindow();
    edit->setFocus();
  }
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  return edit;
}

void Render(nrflash::CHexEditBase& edit, QImage& target) {
  target.fill(Qt::transparent);
  edit.viewport()->render(&target);
}

void BM_PaintViewport128K(benchmark::State& state) {
  const bool withSelection = state.range(0) != 0;
  auto edit = MakeEdit(withSelection);
  if (edit->viewport()->size() != kViewport) state.SkipWithError("viewport size not reached");
  if (withSelection) {
    // Select the whole visible page so every hex digit is drawn highlighted.
    QKeyEvent all(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QStringLiteral("a"));
    QApplication::sendEvent(edit.get(), &all);
  }
  QImage target(kViewport, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    Render(*edit, target);
    benchmark::DoNotOptimize(target.constBits());
  }
  state.counters["rows"] = edit->Layout().visibleRows;
}
BENCHMARK(BM_PaintViewport128K)->Arg(0)->Arg(1)->ArgName("selected")->Unit(benchmark::kMicrosecond);

void BM_PageDownTopToEnd128K(benchmark::State& state) {
  auto edit = MakeEdit(true);
  QImage target(kViewport, QImage::Format_ARGB32_Premultiplied);
  const std::int64_t last = static_cast<std::int64_t>(edit->Data().size()) - 1;
  std::int64_t pages = 0;
  for (auto _ : state) {
    QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
    QApplication::sendEvent(edit.get(), &home);
    pages = 0;
    while (edit->CaretPos() != last) {
      QKeyEvent pageDown(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
      QApplication::sendEvent(edit.get(), &pageDown);
      Render(*edit, target);
      ++pages;
    }
  }
  state.counters["pages"] = static_cast<double>(pages);
  // Seconds per page, Page Down and repaint together.
  state.counters["per_page"] = benchmark::Counter(static_cast<double>(pages) * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PageDownTopToEnd128K)->Unit(benchmark::kMillisecond);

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
