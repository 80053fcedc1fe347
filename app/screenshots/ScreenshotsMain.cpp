// Renders the window into PNG files for the README: after start-up, with
// the example firmware loaded, while it is programmed into the simulated
// chip and when that is done; then in programmer mode, after a download to
// the simulated programmer and during its burn cycle. Usage:
// nrflash-screenshots OUTDIR
// (run it with QT_QPA_PLATFORM=offscreen where there is no display).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <cstdio>

#include "app/CVX81KX_UPGRADEDlg.h"
#include "app/SimulatedPorts.h"
#include "sim/SimulatedProgrammer.h"

namespace {

struct ExampleFile : nrflash::FileChooser {
  QString path;
  QString ChooseFile(const QString&) override { return path; }
};

struct PrintingNotifier : nrflash::Notifier {
  void ShowMessage(std::string_view text, std::string_view) override {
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

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: nrflash-screenshots OUTDIR\n");
    return 64;
  }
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

  nrflash::CVX81KX_UPGRADEDlg w(services);
  w.show();
  WaitFor([] { return false; }, 200);
  auto shot = [&](const char* name) {
    const QString path = out.filePath(QString::fromLatin1(name));
    if (!w.grab().save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    std::printf("%s\n", qPrintable(path));
  };
  shot("01-start.png");

  w.Browse();
  WaitFor([] { return false; }, 100);
  shot("02-loaded.png");

  auto& ports = w.IspPanel().PortList();
  const int row = ports.findText(QString::fromStdString(nrflash::SimulatedPorts::kChipName));
  ports.setCurrentIndex(row);
  emit ports.activated(row);
  w.IspPanel().BaudList().setCurrentIndex(8);  // 115200
  w.IspPanel().ProgramButton().click();
  WaitFor([&] { return w.Engine().IspStep() == 61; }, 10000);
  WaitFor([] { return false; }, 60);
  shot("03-programming.png");
  WaitFor([&] { return !w.Engine().Running() && w.IspPanel().ProgramButton().isEnabled(); }, 30000);
  WaitFor([] { return false; }, 100);
  shot("04-programmed.png");

  w.ModeCommand(nrflash::WorkMode::Programmer).trigger();
  nrflash::CDeviceProgramDlg& panel = w.ProgrammerPanel();
  panel.LimitBox().click();
  panel.LimitEdit().setText(QStringLiteral("500"));
  panel.DownloadButton().click();
  WaitFor([&] { return !w.Programmer().engine().Downloading(); }, 20000);
  WaitFor([] { return false; }, 100);
  shot("05-programmer.png");
  programmer.Server()->TriggerBurnCycle();
  WaitFor([] { return false; }, 400);
  shot("06-programmer-burning.png");
  return 0;
}
