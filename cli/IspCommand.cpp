// SPDX-License-Identifier: MIT
// nrflash-cli program / verify: the ISP operations of the window's ISP
// panel, from a terminal, against a real serial port or a simulated peer.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <unistd.h>

#include "cli/CliEventLoop.h"
#include "cli/CliLanguage.h"
#include "cli/CliNotifier.h"
#include "cli/CliWorkbench.h"
#include "cli/Commands.h"
#include "cli/ConsoleOutput.h"
#include "cli/ExitCodes.h"
#include "cli/InterruptNotifier.h"
#include "cli/JsonEvents.h"
#include "cli/TerminalFit.h"
#include "cli/TerminalLog.h"
#include "image/ImageMath.h"
#include "isp/AsioIspHost.h"
#include "isp/StationCsv.h"
#include "serial/SerialLink.h"
#include "cli/SimulationSupport.h"
#ifndef _WIN32
#include "sim/PtyPeer.h"
#endif

namespace nrflash::cli {
namespace {

struct IspOptions {
  bool verify = false;
  std::string file;
  std::string model;
  std::string port;
  std::string baud = "auto";
  double replyTimeout = 5.0;
  std::string simulate;
  bool simWireTime = false;
  std::string loaderDir;  // empty: NRFLASH_LOADER_DIR, else the built-in loaders
  bool json = false;      // one JSON object per event on stdout; other messages on stderr
};

// What the last event of --json adds to the outcome. Only the downloader box
// compares checksums; the chip's own boot loader path of verify places the
// loader and ends, which must not read as a passed check.
Json OutcomeFields(const IspOptions& opt, std::optional<IspOutcome> outcome, std::uint32_t checksum, double seconds) {
  Json o{{"checksum_hex", ChecksumDigits(checksum)}, {"seconds", std::round(seconds * 1000) / 1000}};
  if (opt.verify) {
    o["compared"] = outcome == IspOutcome::VerifyEqual || outcome == IspOutcome::VerifyDiffers;
    o["equal"] = outcome == IspOutcome::VerifyEqual;
  }
  return o;
}

#ifndef _WIN32
std::unique_ptr<sim::PtyPeer> StartSimulation(const IspOptions& opt, const ChipModel& model, std::string* error) {
  if (opt.simulate == "chip") {
    sim::ChipSimOptions o;
    o.model = model.code;
    o.emulateWireTime = opt.simWireTime;
    return sim::PtyPeer::StartChip(o, error);
  }
  sim::DownloaderSimOptions o;
  o.targetModel = model.code;
  o.emulateWireTime = opt.simWireTime;
  return sim::PtyPeer::StartDownloader(o, error);
}

void ReportSimulation(std::FILE* out, const IspOptions& opt, const sim::PtyPeer& peer, const FirmwareImage& image) {
  const std::vector<std::uint8_t> flash = peer.Flash();
  const char* who = opt.simulate == "chip" ? "simulated chip" : "simulated downloader's target";
  if (flash == image.bytes) {
    PrintText(out, "%s: flash equals the image (%zu bytes)\n", who, flash.size());
  } else {
    PrintText(out, "%s: flash differs from the image\n", who);
  }
}
#endif

int RunIsp(const IspOptions& opt) {
  const ChipModel& model = *FindChipByName(opt.model);
  // With --json, stdout carries only the events; other messages go to stderr.
  std::FILE* const logOut = opt.json ? stderr : stdout;
  JsonEvents events(opt.json ? stdout : nullptr, opt.verify ? "verify" : "program");
  events.AddStartFields(Json{{"file", opt.file}, {"model", std::string(model.DisplayName)}});
  if (!opt.port.empty()) events.AddStartFields(Json{{"port", opt.port}});
  if (opt.port.empty() && opt.simulate.empty()) return events.Fail(kExitUsage, "--port or --simulate is required");
  // A port given beside --simulate would silently not be the one written.
  if (!opt.port.empty() && !opt.simulate.empty()) {
    return events.Fail(kExitUsage, "--port and --simulate exclude each other");
  }
  if (!opt.simulate.empty() && !kSimulationAvailable) return events.Fail(kExitUsage, kSimulationNeedsLinux);

  // The operation works on the image its own start loaded.
  // The loader is checked before anything is sent, whoever answers later.
  Workbench bench = CliWorkbench(model.code, opt.loaderDir, opt.baud);
  std::optional<IspJob> job = LoadIspJob(bench, opt.file, events);
  if (!job) return kExitFileError;
  const ImagePtr image = job->image;

  CliEventLoop loop;

  std::string port = opt.port;
#ifndef _WIN32
  std::unique_ptr<sim::PtyPeer> peer;
  if (!opt.simulate.empty()) {
    std::string error;
    peer = StartSimulation(opt, model, &error);
    if (!peer) return events.Fail(kExitPortError, "cannot start the simulated " + opt.simulate + ": " + error);
    port = peer->SlavePath();
    PrintText(logOut, "simulated %s on %s\n", opt.simulate.c_str(), port.c_str());
  }
#endif
  job->port = port;  // known now: the simulated peer's, or the one named

  CliNotifier notifier;
  TerminalProgress progress(logOut, !opt.json && CursorControl(logOut));
  TerminalLog terminalLog(logOut);
  terminalLog.SetProgress(&progress);
  JsonLogSink jsonLog(events);
  JsonProgress jsonProgress(events);
  SerialLink link(loop.Io(), notifier);
  AsioIspHost host(loop.Io(), link, opt.json ? static_cast<LogSink&>(jsonLog) : terminalLog,
                 IspSettings{.replyTimeoutMs = static_cast<int>(opt.replyTimeout * 1000)});

  host.events().progressRange = [&](int lo, int hi) { progress.SetRange(lo, hi); };
  host.events().progress = [&](int pos) { progress.SetPosition(pos); };
  if (opt.json) {
    host.events().phaseProgress = [&](IspPhase phase, int done, int total) {
      jsonProgress.Report(IspPhaseName(phase), done, total);
    };
  }
  std::optional<IspOutcome> ended;
  OperationResult result;
  host.events().operationEnded = [&](const IspResult& r) {
    ended = r.outcome;
    result = ResultOf(r);
    // The end command may still be leaving; the port closes once it has.
    if (link.Closing()) {
      link.SetClosedHandler([&] { loop.Quit(); });
    } else {
      loop.Quit();
    }
  };
  InterruptNotifier interrupt(loop.Io(), [&] { host.engine().CancelIspOperation(); });

  events.Start(Json{{"port", port}});
  const auto started = std::chrono::steady_clock::now();
  const auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); };
  loop.Post([&] {
    if (opt.verify) {
      host.engine().StartIspVerify(*job);
    } else {
      host.engine().StartIspProgram(*job);
    }
  });
  loop.Run();
  progress.Hide();

  const int exitCode = ExitCodeOf(result);
  PrintText(logOut, "elapsed %.3f s, exit code %d\n", seconds(), exitCode);
  if (ended == IspOutcome::VerifyDone) {
    PrintText(stderr,
                 "nrflash-cli: the chip's own boot loader answered: the loader was placed, but no checksum was "
                 "compared (only a downloader box compares the target with the file)\n");
  }
#ifndef _WIN32
  if (peer) {
    peer->Stop();
    if (!opt.verify) ReportSimulation(logOut, opt, *peer, *image);
  }
#endif
  // A port that would not open said why in a message box; that is more
  // than the engine's own word for it.
  if (!result.failure.empty()) events.NoteError(FailureText(Shown(result.failure)));
  if (!notifier.LastMessage().empty()) events.NoteError(notifier.LastMessage());
  events.Outcome(exitCode, result.outcome, OutcomeFields(opt, ended, image->ImageChecksum, seconds()));
  return exitCode;
}

void AddIspCommand(CLI::App& app, int& exitCode, bool verify) {
  auto opt = std::make_shared<IspOptions>();
  opt->verify = verify;
  CLI::App* cmd = verify ? app.add_subcommand("verify", "Verify a target against a file's checksum")
                         : app.add_subcommand("program", "Write a HEX or BIN file into a chip over a serial line");
  cmd->add_option("FILE", opt->file, "Intel HEX or BIN file")->required()->check(FirmwareFiles());
  cmd->add_option("--model,-m", opt->model, "chip model, e.g. NR7QKM1014")->required()->check(ChipModelName());
  cmd->add_option("--port,-p", opt->port, "serial port: ttyUSB0, /dev/ttyUSB0, /dev/pts/5, a symlink ...")
      ->check(completion::OffersPorts());
  cmd->add_option("--baud", opt->baud, "rate to ask the chip for after the handshake (the box always gets 460800)")
      ->check(CLI::IsMember({"auto", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"}))
      ->capture_default_str();
  cmd->add_option("--loader-dir", opt->loaderDir,
                  "folder with the chip maker's loaders (loader_series2.bin, loader_series3.bin, loader_series4.bin); "
                  "default: $NRFLASH_LOADER_DIR, else the built-in loaders")
      ->check(completion::OffersDirectories());
  cmd->add_flag("--json", opt->json,
                "one JSON object per event on stdout (start, log, progress; the last one is the outcome, also "
                "when the command fails before it starts)");
  cmd->add_option("--reply-timeout", opt->replyTimeout, "seconds to wait for each chip reply")
      ->check(CLI::Range(0.1, 600.0))
      ->capture_default_str();
  cmd->add_option("--simulate", opt->simulate, "run a simulated peer on a pseudo-terminal instead of --port")
      ->check(CLI::IsMember({"chip", "downloader"}));
  cmd->add_flag("--sim-wire-time", opt->simWireTime, "the simulated peer takes the line's real time per byte");
  cmd->callback([opt, &exitCode] { exitCode = RunIsp(*opt); });
}

}  // namespace

void AddProgramCommand(CLI::App& app, int& exitCode) { AddIspCommand(app, exitCode, false); }
void AddVerifyCommand(CLI::App& app, int& exitCode) { AddIspCommand(app, exitCode, true); }

}  // namespace nrflash::cli
