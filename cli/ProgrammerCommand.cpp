// SPDX-License-Identifier: MIT
// nrflash-cli programmer download / monitor: the programmer panel's
// download, and the programmer's burn progress, from a terminal; against
// the USB programmer, one served on a socket, or the simulated one.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

#include "cli/CliEventLoop.h"
#include "cli/CliLanguage.h"
#include "cli/CliNotifier.h"
#include "cli/CliWorkbench.h"
#include "cli/Commands.h"
#include "cli/ConsoleOutput.h"
#include "cli/ExitCodes.h"
#include "cli/LoadFailure.h"
#include "cli/InterruptNotifier.h"
#include "cli/JsonEvents.h"
#include "cli/TerminalFit.h"
#include "cli/TerminalLog.h"
#include "devices/DeviceChangeHandler.h"
#include "core/Utf8Path.h"
#include "image/ImageLoader.h"
#include "image/ImageMath.h"
#include "isp/StationCsv.h"
#ifndef _WIN32
#include "programmer/HidapiBackend.h"
#include "programmer/AsioProgrammerHost.h"
#include "programmer/SocketBackend.h"
#include "sim/SimulatedProgrammer.h"
#endif

namespace nrflash::cli {
namespace {

// Drives the offline programmer from the command line, either to store an image in it or to log
// its burning. Both commands pick a link with MakeBackend, hand it to an AsioProgrammerHost with a
// log and a notifier, and then run one event loop until a callback quits it. The callbacks leave
// their result in local variables, which are turned into the outcome and exit code after the loop.
// The hooks have to be in place before the loop runs, and on Windows both commands end with an
// error.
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

#ifdef _WIN32
// The programmer's links (hidraw, the simulator's Unix socket) are Linux
// only so far: the commands parse as everywhere and then say so.
int Unsupported(const ProgrammerOptions& opt, const char* command) {
  JsonEvents events(opt.json ? stdout : nullptr, command);
  return events.Fail(kExitUnsupported, "the USB programmer is not supported on Windows yet");
}

int RunDownload(const ProgrammerOptions& opt) { return Unsupported(opt, "programmer download"); }

int RunMonitor(const ProgrammerOptions& opt) { return Unsupported(opt, "programmer monitor"); }
#else
// The programmer the options name: a socket, the simulated one, or USB.
struct Backend {
  // Holds the socket or USB link. MakeBackend fills either this or the simulated one, so get() has
  // one candidate after a success and null before it.
  std::unique_ptr<ProgrammerBackend> owned;
  // Kept under its own type because MakeBackend has to call Start() on it.
  std::unique_ptr<sim::SimulatedProgrammer> simulated;
  ProgrammerBackend* get() const { return simulated ? simulated.get() : owned.get(); }
};

// Fills b and returns true, or returns false with the reason in *error. In this function only the
// simulated programmer can fail; the other two are merely constructed here.
bool MakeBackend(const ProgrammerOptions& opt, Backend& b, sim::ProgrammerSimOptions simOptions, std::string* error) {
  if (!opt.socket.empty()) {
    b.owned = std::make_unique<SocketBackend>(opt.socket);
  } else if (opt.simulate) {
    b.simulated = std::make_unique<sim::SimulatedProgrammer>();
    // Start() puts its reason in *error, which is then prefixed with what was being tried.
    if (!b.simulated->Start(simOptions, error)) {
      *error = "cannot start the simulated programmer: " + *error;
      return false;
    }
  } else {
    b.owned = std::make_unique<HidapiBackend>();
  }
  return true;
}

int RunDownload(const ProgrammerOptions& opt) {
  const ChipModel& model = *FindChipByName(opt.model);  // validated by the parser
  JsonEvents events(opt.json ? stdout : nullptr, "programmer download");
  // Added before the file is loaded, so the start fields are already known if the load fails.
  events.AddStartFields(Json{{"file", opt.file}, {"model", std::string(model.DisplayName)}, {"limit", opt.limit}});
  // In programmer mode the whole flash image goes to the programmer.
  Workbench bench = CliWorkbench(model.code);
  // The image is loaded before any link is made, so an unusable file ends the run without
  // involving the programmer.
  if (auto error = LoadInto(bench, opt.file, WorkMode::Programmer)) return events.Fail(kExitFileError, *error);
  const ImagePtr image = bench.Image();
  events.AddStartFields(Json{{"checksum_hex", ChecksumDigits(image->ImageChecksum)}});

  CliEventLoop loop;
  Backend backend;
  std::string error;
  if (!MakeBackend(opt, backend, {}, &error)) return events.Fail(kExitPortError, error);

  CliNotifier notifier;
  // Progress is drawn only where the cursor can be moved, and never with --json, whose stdout
  // carries nothing but events.
  const bool terminal = !opt.json && CursorControl(stdout);
  TerminalProgress progress(stdout, terminal);
  TerminalLog terminalLog(stdout);
  // The log is told of the progress display because both write to the same stdout.
  terminalLog.SetProgress(&progress);
  JsonLogSink jsonLog(events);
  JsonProgress jsonProgress(events);
  LogSink& log = opt.json ? static_cast<LogSink&>(jsonLog) : terminalLog;
  // The host is given the loop, backend, log and notifier declared above it. Locals are destroyed
  // in reverse order, so it goes before they do; keep it declared after them. The timeout changes
  // from seconds to milliseconds: 10.0 becomes 10000.
  AsioProgrammerHost host(loop.Io(), backend.get(), log, notifier,
                          ProgrammerSettings{.replyTimeoutMs = static_cast<int>(opt.replyTimeout * 1000)});
  // The engine sets the range to the image's blocks once the programmer is
  // ready for them.
  int progressTotal = 0;
  host.events().progressRange = [&](int lo, int hi) {
    progressTotal = hi - lo;
    progress.SetRange(lo, hi);
  };
  host.events().progress = [&](int pos) {
    // The total is 0 until a range arrives, and no JSON progress is reported against it. With a
    // range of 0 to 128, position 32 is reported as 32 of 128.
    if (progressTotal > 0) jsonProgress.Report("download", pos, progressTotal);
    progress.SetPosition(pos);
  };

  OperationResult result;
  // The normal end of the run: keeps the result for the code after the loop, notes a failure text
  // if there is one, and quits the loop.
  host.events().operationEnded = [&](const ProgrammerResult& r) {
    result = ResultOf(r);
    if (!r.failure.empty()) events.NoteError(FailureText(Shown(r.failure)));
    loop.Quit();
  };
  // A signal only asks the engine to cancel. The loop goes on until operationEnded reports the
  // end, so the result still comes from the engine.
  InterruptNotifier interrupt(loop.Io(), [&] { host.engine().CancelProgrammerDownload(); });

  // The option's 0 stands for no limit and is passed on as an empty optional, not as a limit of
  // zero chips.
  const ProgrammerJob job = bench.MakeProgrammerJob(opt.limit != 0 ? std::optional<std::uint32_t>(opt.limit) : std::nullopt);

  events.Start();
  const auto started = std::chrono::steady_clock::now();
  // Whole milliseconds since the start.
  const auto elapsedMs = [&] {
    return static_cast<double>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
  };
  // Posted so that the download starts from inside the running loop, with the hooks and the
  // interrupt handler set. The job is captured by reference and stays alive until Run() has
  // returned.
  loop.Post([&] { host.engine().StartProgrammerDownload(job); });
  loop.Run();
  // The progress display is taken down before the closing line is printed.
  progress.Hide();

  const int exitCode = ExitCodeOf(result);
  if (opt.json) {
    // The last message shown to the user is passed on as an error too, since with --json the
    // outcome is what the caller reads.
    if (!notifier.LastMessage().empty()) events.NoteError(notifier.LastMessage());
    events.Outcome(exitCode, result.outcome,
                   Json{{"model", std::string(model.DisplayName)},
                        {"capacity", image->FlashCapacity()},
                        {"checksum_hex", ChecksumDigits(image->ImageChecksum)},
                        {"limit", opt.limit},
                        {"seconds", std::round(elapsedMs()) / 1000.0}});
  } else {
    // The milliseconds are already whole, so 1534 prints as 1.534 s.
    PrintText(stdout, "elapsed %.3f s, exit code %d\n", elapsedMs() / 1000.0, exitCode);
  }
  return exitCode;
}

// Runs until the time is up, the link is lost or a signal arrives. Each of them quits the loop,
// having set exitCode and why first if the end is not a plain success.
int RunMonitor(const ProgrammerOptions& opt) {
  CliEventLoop loop;
  Backend backend;
  // The simulated programmer already holds an image and burns a pair of
  // chips every 0.7 s, chip 2 failing every other time, so there is
  // something to watch.
  sim::ProgrammerSimOptions simOptions;
  simOptions.preloaded = true;
  simOptions.burnEveryMs = 700;
  simOptions.burnStepMs = 50;
  simOptions.chip2FailsEvery = 2;
  JsonEvents events(opt.json ? stdout : nullptr, "programmer monitor");
  // The field appears only for a limited run; 0 means that there is no time limit.
  if (opt.seconds > 0) events.AddStartFields(Json{{"seconds", opt.seconds}});
  std::string error;
  if (!MakeBackend(opt, backend, simOptions, &error)) return events.Fail(kExitPortError, error);

  CliNotifier notifier;
  TerminalLog terminalLog(stdout);
  JsonLogSink jsonLog(events);
  LogSink& log = opt.json ? static_cast<LogSink&>(jsonLog) : terminalLog;
  AsioProgrammerHost host(loop.Io(), backend.get(), log, notifier);

  int exitCode = kExitOk;
  std::string why;  // the monitor's own end; the chips' red lines are not the run's error
  events.Start();
  // Sees why by reference, so it reports the text as it stands when called, not as it was here. It
  // returns the code so that callers can return it directly.
  auto outcome = [&](int code) {
    events.Outcome(code, code == kExitOk ? "ended" : OutcomeWordOf(code), Json::object(), why);
    return code;
  };
  // Done before the loop runs: without a programmer to listen to, nothing is left to wait for.
  if (!host.engine().ListenToProgrammer()) {
    // The search has said why: the red line of no programmer, or the box of
    // one that could not be opened.
    if (!notifier.LastMessage().empty()) why = notifier.LastMessage();
    return outcome(kExitPortError);
  }
  // Sets the exit code and reason before quitting, as the code after the loop only reads them.
  host.events().linkLost = [&] {
    host.Log(LogColour::Red, kProgrammerRemovedLine);
    why = FailureText(Shown(Text(kProgrammerRemovedLine)));
    exitCode = kExitPortError;
    loop.Quit();
  };
  InterruptNotifier interrupt(loop.Io(), [&] {
    exitCode = CancelledExitCode();
    // The exit code is 128 plus the signal's number, so 130 gives "stopped by signal 2".
    why = FormatText("stopped by signal %d", exitCode - 128);
    loop.Quit();
  });
  // Running out of time leaves exitCode at kExitOk, so the outcome is "ended". 2.5 seconds become
  // 2500 ms.
  if (opt.seconds > 0) loop.After(static_cast<int>(opt.seconds * 1000), [&] { loop.Quit(); });
  loop.Run();
  return outcome(exitCode);
}

#endif

}  // namespace

void AddProgrammerCommand(CLI::App& app, int& exitCode) {
  CLI::App* programmer =
      app.add_subcommand("programmer", "The USB offline programmer: store an image in it, watch it burn");
  // Exactly one subcommand must follow; "programmer" on its own is a parse error.
  programmer->require_subcommand(1);

  // Adds the options both subcommands share. They are bound to the fields of o by reference, so o
  // has to outlive the parse; the shared pointers captured by the callbacks see to that.
  // --simulate and --socket exclude each other, so the order of the tests in MakeBackend decides
  // nothing for a parsed command line.
  auto addLink = [](CLI::App* cmd, ProgrammerOptions& o) {
    auto* socket = cmd->add_option("--socket,--programmer-socket", o.socket,
                                   "use the programmer served on this Unix socket (nrflash-sim programmer --socket)")
                      ->check(completion::OffersFiles());
    cmd->add_flag("--simulate", o.simulate, "use a simulated programmer in this process")->excludes(socket);
    cmd->add_flag("--json", o.json, "one JSON object per event on stdout (start, log, progress; the last one is the outcome)");
  };

  auto down = std::make_shared<ProgrammerOptions>();
  CLI::App* download =
      programmer->add_subcommand("download", "Store a HEX or BIN file, its model and a burn limit in the programmer");
  download->add_option("FILE", down->file, "Intel HEX or BIN file")->required()->check(FirmwareFiles());
  download->add_option("--model,-m", down->model, "chip model, e.g. NR7QKM1014")->required()->check(ChipModelName());
  // The range starts at 1, so 0 cannot be typed and is free to mean that no limit was given.
  download->add_option("--limit", down->limit, "let the programmer burn at most this many chips (1-99999999)")
      ->check(CLI::Range(1u, 99999999u));
  download->add_option("--reply-timeout", down->replyTimeout, "seconds to wait for each programmer reply")
      ->check(CLI::Range(0.1, 600.0))
      ->capture_default_str();
  addLink(download, *down);
  download->callback([down, &exitCode] { exitCode = RunDownload(*down); });

  // A separate options object, so that nothing bound for download can affect a monitor run.
  auto mon = std::make_shared<ProgrammerOptions>();
  CLI::App* monitor = programmer->add_subcommand("monitor", "Log the programmer's burn progress until Ctrl-C");
  monitor->add_option("--seconds", mon->seconds, "stop after this many seconds")->check(CLI::Range(0.1, 1e6));
  addLink(monitor, *mon);
  monitor->callback([mon, &exitCode] { exitCode = RunMonitor(*mon); });
}

}  // namespace nrflash::cli
