// SPDX-License-Identifier: MIT
// Renders the window into PNG files for the README: after start-up, with
// the example firmware loaded, while it is programmed into the simulated
// chip, when that is done, and with the port list dropped down; then in
// programmer mode, after a download to the simulated programmer and during
// its burn cycle; then in touch debug mode against the simulated touch board,
// its table and its graph page with the suggested thresholds applied.
// Usage: nrflash-screenshots OUTDIR [--look]
// --look renders only the start-up and the dropped-down port list, the
// pictures that show how the window is laid out. At a device pixel ratio
// other than 1 (QT_SCALE_FACTOR=2) the names get "@2x". Run it with
// QT_QPA_PLATFORM=offscreen where there is no display.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <cstdio>
#include <cstring>

#include "app/CVX81KX_UPGRADEDlg.h"
#include "app/Language.h"
#include "app/SimulatedPorts.h"
#include "sim/SimulatedProgrammer.h"

namespace {

struct ExampleFile : nrflash::FileChooser {
  QString path;
  QString ChooseFile(const QString&) override { return path; }
  QString ChooseFolder(const QString&) override { return {}; }
};

struct PrintingNotifier : nrflash::Notifier {
  void ShowMessage(const nrflash::Text& text, const nrflash::Text&) override {
    std::fprintf(stderr, "message: %.*s\n", static_cast<int>(text.size()), text.data());
  }
};

// Runs the event loop until `done` or `ms` passed.
template <typename Pred>
bool WaitFor(Pred done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

// The window with the port list's drop-down open. The drop-down is a window
// of its own, so it is drawn into the picture where it opens on a desktop:
// under the box, left-aligned, over the window's edge if it is wider.
QPixmap WithDropDown(QWidget& window, QComboBox& box) {
  box.showPopup();
  WaitFor([] { return false; }, 100);
  QWidget* popup = box.view()->window();
  const QPixmap list = popup->grab();
  const QPixmap base = window.grab();
  const QPoint at = box.mapTo(&window, QPoint(0, box.height()));
  const QRect area = window.rect().united(QRect(at, popup->size()));
  const qreal ratio = base.devicePixelRatio();
  QPixmap shot(area.size() * ratio);
  shot.setDevicePixelRatio(ratio);
  shot.fill(Qt::transparent);
  QPainter p(&shot);
  p.drawPixmap(QPoint(0, 0), base);
  p.drawPixmap(at, list);
  p.end();
  box.hidePopup();
  return shot;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const bool lookOnly = argc == 3 && std::strcmp(argv[2], "--look") == 0;
  const bool english = argc == 3 && std::strcmp(argv[2], "--english") == 0;
  if (argc < 2 || (argc == 3 && !lookOnly && !english) || argc > 3) {
    std::fprintf(stderr, "usage: nrflash-screenshots OUTDIR [--look | --english]\n");
    return 64;
  }
  nrflash::Translations translations;
  if (!translations.Load(english ? nrflash::Language::English : nrflash::Language::Chinese))
    std::fprintf(stderr, "some translations are missing\n");
  translations.Install(app);
  const QDir out(QString::fromLocal8Bit(argv[1]));
  QDir().mkpath(out.path());

  nrflash::SimulatedPorts sim;
  if (!sim.Start(nrflash::kDefaultChipCode)) return 3;
  nrflash::sim::SimulatedProgrammer programmer;
  nrflash::sim::ProgrammerSimOptions programmerOptions;
  programmerOptions.burnStepMs = 20;
  programmerOptions.chip2FailsEvery = 1;
  if (!programmer.Start(programmerOptions)) return 3;
  ExampleFile file;
  file.path = QStringLiteral(NRFLASH_SOURCE_DIR "/examples/blink/blink.hex");
  PrintingNotifier notifier;
  nrflash::WindowServices services;
  services.simulation = &sim;
  services.files = &file;
  services.notifier = &notifier;
  services.programmer = &programmer;
  services.textLookup = translations.Lookup();

  nrflash::CVX81KX_UPGRADEDlg w(services);
  w.show();
  WaitFor([] { return false; }, 200);
  const qreal ratio = w.devicePixelRatioF();
  const QString suffix = ratio == 1.0 ? QString() : QStringLiteral("@%1x").arg(ratio, 0, 'g', 3);
  auto save = [&](const QPixmap& picture, const char* name) {
    const QString path = out.filePath(QString::fromLatin1(name) + suffix + QStringLiteral(".png"));
    if (!picture.save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    std::printf("%s\n", qPrintable(path));
  };
  auto shot = [&](const char* name) { save(w.grab(), name); };
  auto& ports = w.IspPanel().PortList();
  if (english) {
    // The English window: the example programmed into the simulated chip,
    // then touch debugging.
    w.Browse();
    auto& chipPorts = w.IspPanel().PortList();
    const int chipRow = chipPorts.findText(QString::fromStdString(nrflash::SimulatedPorts::kChipName));
    chipPorts.setCurrentIndex(chipRow);
    emit chipPorts.activated(chipRow);
    w.IspPanel().BaudList().setCurrentIndex(8);
    w.IspPanel().ProgramButton().click();
    WaitFor([&] { return w.Engine().Step() == nrflash::IspStep::LoaderBlocks; }, 10000);
    WaitFor([&] { return !w.Engine().Running() && w.IspPanel().ProgramButton().isEnabled(); }, 30000);
    WaitFor([] { return false; }, 100);
    shot("10-english");
    w.ModeCommand(nrflash::WorkMode::Programmer).trigger();
    w.ProgrammerPanel().LimitBox().click();
    w.ProgrammerPanel().LimitEdit().setText(QStringLiteral("500"));
    WaitFor([] { return false; }, 100);
    shot("11-english-programmer");
    return 0;
  }
  shot("01-start");
  if (lookOnly) {
    ports.setCurrentIndex(ports.findText(QString::fromStdString(nrflash::SimulatedPorts::kDownloaderName)));
    save(WithDropDown(w, ports), "05-port-list");
    return 0;
  }

  w.Browse();
  WaitFor([] { return false; }, 100);
  shot("02-loaded");

  const int row = ports.findText(QString::fromStdString(nrflash::SimulatedPorts::kChipName));
  ports.setCurrentIndex(row);
  emit ports.activated(row);
  w.IspPanel().BaudList().setCurrentIndex(8);  // 115200
  w.IspPanel().ProgramButton().click();
  WaitFor([&] { return w.Engine().Step() == nrflash::IspStep::LoaderBlocks; }, 10000);
  WaitFor([] { return false; }, 60);
  shot("03-programming");
  WaitFor([&] { return !w.Engine().Running() && w.IspPanel().ProgramButton().isEnabled(); }, 30000);
  WaitFor([] { return false; }, 100);
  shot("04-programmed");
  ports.setCurrentIndex(ports.findText(QString::fromStdString(nrflash::SimulatedPorts::kDownloaderName)));
  save(WithDropDown(w, ports), "05-port-list");

  w.ModeCommand(nrflash::WorkMode::Programmer).trigger();
  nrflash::CDeviceProgramDlg& panel = w.ProgrammerPanel();
  panel.LimitBox().click();
  panel.LimitEdit().setText(QStringLiteral("500"));
  panel.DownloadButton().click();
  WaitFor([&] { return !w.Programmer().engine().Downloading(); }, 20000);
  WaitFor([] { return false; }, 100);
  shot("06-programmer");
  programmer.Server()->TriggerBurnCycle();
  WaitFor([] { return false; }, 400);
  shot("07-programmer-burning");

  // Touch debug mode against the simulated touch board, a key touched.
  w.SwitchWorkMode(nrflash::WorkMode::TouchDebug);
  auto& touchPorts = w.TouchPanel().PortList();
  const int touchRow = touchPorts.findText(QString::fromStdString(nrflash::SimulatedPorts::kTouchName));
  touchPorts.setCurrentIndex(touchRow);
  emit touchPorts.activated(touchRow);
  w.TouchPanel().ConnectButton().click();
  WaitFor([&] { return w.Touch().TouchPolling() && w.Touch().State().TouchKeyBits != 0; }, 10000);
  WaitFor([] { return false; }, 150);
  shot("08-touch");

  // The graph page: three keys' curves over a few touches, the signal and
  // noise figures, and the suggested thresholds written and confirmed.
  for (int tp : {0, 1, 2}) emit w.TouchTable().cellClicked(tp, 0);  // as a click on the row
  w.TouchTabs().setCurrentIndex(1);
  WaitFor([&] { return w.TuningPanel().History().Size() >= 75; }, 20000);
  w.TuningPanel().ApplyButton().click();
  WaitFor([&] { return w.TuningPanel().StatusLabel().text().startsWith(QStringLiteral("已确认")); }, 10000);
  WaitFor([] { return false; }, 300);
  shot("09-touch-graph");
  return 0;
}
