// nrflash-cli programmer download / monitor: the programmer panel's
// download, and the programmer's burn progress, from a terminal; against
// the USB programmer, one served on a socket, or the simulated one.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <unistd.h>

#include "cli/CliLanguage.h"
#include "cli/CliNotifier.h"
#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "cli/LoadFailure.h"
#include "cli/InterruptNotifier.h"
#include "cli/TerminalFit.h"
#include "cli/TerminalLog.h"
#include "devices/DeviceChangeHandler.h"
#include "core/Utf8Path.h"
#include "image/ImageLoader.h"
#include "image/ImageMath.h"
#include "programmer/HidapiBackend.h"
#include "programmer/QtProgrammerHost.h"
#include "programmer/SocketBackend.h"
#include "sim/SimulatedProgrammer.h"

namespace nrflash::cli {
namespace {

struct ProgrammerOptions {
  std::string file;
  std::string model;
  std::uint32_t limit = 0;  // 0: no limit
  std::string socket;
  bool simulate = false;
  double replyTimeout = 10.0;
  double seconds = 0;  // monitor: 0 = until Ctrl-C
  bool json = false;
};

// Log lines as JSON objects, one a line: {"time": "HH:MM:SS", "red": false, "message": "..."}.
class JsonLog : public LogSink {
 public:
  void AppendLine(const LogEntry& entry) override {
    QJsonObject o;
    o[QStringLiteral("event")] = QStringLiteral("log");
    const QString text = QString::fromStdString(Shown(entry));
    o[QStringLiteral("time")] = text.mid(1, 8);
    o[QStringLiteral("red")] = entry.colour == LogColour::Red;
    o[QStringLiteral("message")] = text.mid(9);
    Print(o);
  }
  static void Print(const QJsonObject& o) {
    std::printf("%s\n", QJsonDocument(o).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
  }
};

const char* OutcomeName(ProgrammerOutcome outcome) {
  switch (outcome) {
    case ProgrammerOutcome::Stored: return "stored";
    case ProgrammerOutcome::Failed: return "failed";
    case ProgrammerOutcome::Cancelled: return "cancelled";
    case ProgrammerOutcome::NoProgrammer: return "no-programmer";
    case ProgrammerOutcome::LinkLost: return "link-lost";
  }
  return "failed";
}

int ExitCodeOf(ProgrammerOutcome outcome) {
  switch (outcome) {
    case ProgrammerOutcome::Stored: return kExitOk;
    case ProgrammerOutcome::Cancelled: return CancelledExitCode();
    case ProgrammerOutcome::NoProgrammer:
    case ProgrammerOutcome::LinkLost: return kExitPortError;
    case ProgrammerOutcome::Failed: break;
  }
  return kExitOperationFailed;
}

// The programmer the options name: a socket, the simulated one, or USB.
struct Backend {
  std::unique_ptr<ProgrammerBackend> owned;
  std::unique_ptr<sim::SimulatedProgrammer> simulated;
  ProgrammerBackend* get() const { return simulated ? simulated.get() : owned.get(); }
};

bool MakeBackend(const ProgrammerOptions& opt, Backend& b, sim::ProgrammerSimOptions simOptions) {
  if (!opt.socket.empty()) {
    b.owned = std::make_unique<SocketBackend>(opt.socket);
  } else if (opt.simulate) {
    b.simulated = std::make_unique<sim::SimulatedProgrammer>();
    std::string error;
    if (!b.simulated->Start(simOptions, &error)) {
      std::fprintf(stderr, "nrflash-cli: cannot start the simulated programmer: %s\n", error.c_str());
      return false;
    }
  } else {
    b.owned = std::make_unique<HidapiBackend>();
  }
  return true;
}

int RunDownload(const ProgrammerOptions& opt) {
  const ChipModel& model = *FindChipByName(opt.model);  // validated by the parser
  // In programmer mode the whole flash image goes to the programmer.
  LoadResult loaded = LoadImageFile(PathFromUtf8(opt.file), model.code, WorkMode::Programmer);
  if (!loaded.Loaded()) {
    PrintLoadFailure(opt.file, loaded);
    return kExitFileError;
  }

  int argc = 1;
  char name[] = "nrflash-cli";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  Backend backend;
  if (!MakeBackend(opt, backend, {})) return kExitPortError;

  CliNotifier notifier;
  const bool terminal = !opt.json && CursorControl(stdout);
  TerminalProgress progress(stdout, terminal);
  TerminalLog terminalLog(stdout);
  terminalLog.SetProgress(&progress);
  JsonLog jsonLog;
  LogSink& log = opt.json ? static_cast<LogSink&>(jsonLog) : terminalLog;
  QtProgrammerHost host(backend.get(), log, notifier,
                        ProgrammerSettings{.replyTimeoutMs = static_cast<int>(opt.replyTimeout * 1000)});
  QObject::connect(&host, &QtProgrammerHost::progressRangeChanged, [&](int lo, int hi) { progress.SetRange(lo, hi); });
  QObject::connect(&host, &QtProgrammerHost::progressChanged, [&](int pos) { progress.SetPosition(pos); });

  ProgrammerOutcome outcome = ProgrammerOutcome::Failed;
  QObject::connect(&host, &QtProgrammerHost::operationEnded, [&](ProgrammerOutcome o) {
    outcome = o;
    app.quit();
  });
  InterruptNotifier interrupt;
  QObject::connect(&interrupt, &InterruptNotifier::interrupted, [&] { host.engine().CancelProgrammerDownload(); });

  ProgrammerJob job;
  job.image = loaded.image;
  job.modelWord = model.ProgrammerModelWord;
  job.modelName = std::string(model.DisplayName);
  job.BurnLimitEnabled = opt.limit != 0;
  job.BurnLimit = opt.limit;
  job.fileTag = ProgrammerFileTag(QFileInfo(QString::fromStdString(opt.file)).fileName().toStdU16String());

  QElapsedTimer elapsed;
  elapsed.start();
  QMetaObject::invokeMethod(&app, [&] { host.engine().StartProgrammerDownload(job); }, Qt::QueuedConnection);
  app.exec();
  progress.Hide();

  const int exitCode = ExitCodeOf(outcome);
  if (opt.json) {
    QJsonObject o;
    // The same shape as the other commands' last event; "result" stays for
    // scripts that read it.
    o[QStringLiteral("event")] = QStringLiteral("outcome");
    o[QStringLiteral("command")] = QStringLiteral("programmer download");
    o[QStringLiteral("outcome")] = QString::fromLatin1(OutcomeName(outcome));
    o[QStringLiteral("result")] = QString::fromLatin1(OutcomeName(outcome));
    o[QStringLiteral("exit_code")] = exitCode;
    o[QStringLiteral("model")] = QString::fromLatin1(model.DisplayName.data(), static_cast<qsizetype>(model.DisplayName.size()));
    o[QStringLiteral("capacity")] = static_cast<qint64>(loaded.image->FlashCapacity());
    o[QStringLiteral("checksum_hex")] = QString::fromStdString(ChecksumDigits(loaded.image->ImageChecksum));
    o[QStringLiteral("limit")] = static_cast<qint64>(opt.limit);
    o[QStringLiteral("seconds")] = elapsed.elapsed() / 1000.0;
    JsonLog::Print(o);
  } else {
    std::printf("elapsed %.3f s, exit code %d\n", elapsed.elapsed() / 1000.0, exitCode);
  }
  return exitCode;
}

int RunMonitor(const ProgrammerOptions& opt) {
  int argc = 1;
  char name[] = "nrflash-cli";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  Backend backend;
  // The simulated programmer already holds an image and burns a pair of
  // chips every 0.7 s, chip 2 failing every other time, so there is
  // something to watch.
  sim::ProgrammerSimOptions simOptions;
  simOptions.preloaded = true;
  simOptions.burnEveryMs = 700;
  simOptions.burnStepMs = 50;
  simOptions.chip2FailsEvery = 2;
  if (!MakeBackend(opt, backend, simOptions)) return kExitPortError;

  CliNotifier notifier;
  TerminalLog terminalLog(stdout);
  JsonLog jsonLog;
  LogSink& log = opt.json ? static_cast<LogSink&>(jsonLog) : terminalLog;
  QtProgrammerHost host(backend.get(), log, notifier);

  int exitCode = kExitOk;
  if (!host.engine().ListenToProgrammer()) return kExitPortError;
  QObject::connect(&host, &QtProgrammerHost::linkLost, [&] {
    host.Log(LogColour::Red, kProgrammerRemovedLine);
    exitCode = kExitPortError;
    app.quit();
  });
  InterruptNotifier interrupt;
  QObject::connect(&interrupt, &InterruptNotifier::interrupted, [&] {
    exitCode = CancelledExitCode();
    app.quit();
  });
  if (opt.seconds > 0) QTimer::singleShot(static_cast<int>(opt.seconds * 1000), &app, [&] { app.quit(); });
  app.exec();
  return exitCode;
}

}  // namespace

void AddProgrammerCommand(CLI::App& app, int& exitCode) {
  CLI::App* programmer =
      app.add_subcommand("programmer", "The USB offline programmer: store an image in it, watch it burn");
  programmer->require_subcommand(1);

  auto addLink = [](CLI::App* cmd, ProgrammerOptions& o) {
    auto* socket = cmd->add_option("--socket,--programmer-socket", o.socket,
                                   "use the programmer served on this Unix socket (nrflash-sim programmer --socket)");
    cmd->add_flag("--simulate", o.simulate, "use a simulated programmer in this process")->excludes(socket);
    cmd->add_flag("--json", o.json, "log lines and the result as JSON objects, one a line");
  };

  auto down = std::make_shared<ProgrammerOptions>();
  CLI::App* download =
      programmer->add_subcommand("download", "Store a HEX or BIN file, its model and a burn limit in the programmer");
  download->add_option("FILE", down->file, "Intel HEX or BIN file")->required();
  download->add_option("--model,-m", down->model, "chip model, e.g. NR7QKM1014")->required()->check(ChipModelName());
  download->add_option("--limit", down->limit, "let the programmer burn at most this many chips (1-99999999)")
      ->check(CLI::Range(1u, 99999999u));
  download->add_option("--reply-timeout", down->replyTimeout, "seconds to wait for each programmer reply")
      ->check(CLI::Range(0.1, 600.0))
      ->capture_default_str();
  addLink(download, *down);
  download->callback([down, &exitCode] { exitCode = RunDownload(*down); });

  auto mon = std::make_shared<ProgrammerOptions>();
  CLI::App* monitor = programmer->add_subcommand("monitor", "Log the programmer's burn progress until Ctrl-C");
  monitor->add_option("--seconds", mon->seconds, "stop after this many seconds")->check(CLI::Range(0.1, 1e6));
  addLink(monitor, *mon);
  monitor->callback([mon, &exitCode] { exitCode = RunMonitor(*mon); });
}

}  // namespace nrflash::cli
