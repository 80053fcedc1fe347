// SPDX-License-Identifier: MIT
// nrflash-cli station: a production station. One ISP engine per port, all
// on one event loop; each port programs chip after chip, and the results
// are counted, shown and appended to a CSV log.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <set>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <asio/ip/host_name.hpp>

#include "cli/CliEventLoop.h"
#include "cli/CliLanguage.h"
#include "cli/CliNotifier.h"
#include "cli/CliWorkbench.h"
#include "cli/Commands.h"
#include "cli/ConsoleOutput.h"
#include "cli/ExitCodes.h"
#include "cli/InterruptNotifier.h"
#include "cli/JsonEvents.h"
#include "cli/StationPortRunner.h"
#include "cli/StationView.h"
#include "cli/CliTimer.h"
#include "cli/TerminalLog.h"
#include "cli/TerminalSize.h"
#include "core/Utf8Path.h"
#include "image/ImageMath.h"
#include "files/SerialCounterFile.h"
#include "files/Sha256.h"
#include "isp/SerialNumbers.h"
#include "isp/StationCsv.h"
#include "isp/StationTally.h"
#include "cli/LocalTime.h"
#include "cli/SimulationSupport.h"
#ifndef _WIN32
#include "sim/SimSockets.h"
#endif

namespace nrflash::cli {
namespace {

// Programs chip after chip on several ports at once. RunStation checks the options, loads one
// image, prepares the serial counter and the CSV log, and only then creates a runner per port on a
// shared event loop. The runners report through callbacks that update the tally, the log and the
// view, and that decide when the station ends. One index stands for the same port in the names,
// paths, runners, traces and refusals. The loop ends when the ports have stopped, and the exit
// code is worked out after that.
struct StationOptions {
  std::string file;
  std::string model;
  std::vector<std::string> ports;
  std::string baud = "auto";
  bool verify = false;
  // 0 means no target: the station goes on until it is stopped.
  int count = 0;
  std::string log;
  bool json = false;
  bool verbose = false;
  std::string loaderDir;
  double replyTimeout = 5.0;
  double retryInterval = 3.0;
  // --simulate N: N chips arrive at --sim-ports simulated sockets.
  int simulate = 0;
  int simPorts = 1;
  double simRefuse = 0.1;
  double simFail = 0.05;
  std::string simPause = "300-1500";
  // Empty unless given, so that every value, 0 included, can be used as a seed.
  std::optional<std::uint32_t> simSeed;
  bool simWireTime = false;
  // Serial numbers: one per chip, written at --serial.
  std::optional<std::uint32_t> serialAddress;
  int serialWidth = 4;
  std::string serialFormat = "le";
  std::uint64_t serialStart = 1;
  std::uint64_t serialStep = 1;
  std::string serialState;
  bool serialOverwrite = false;
  bool serialReset = false;
};

// "300-1500" (milliseconds) or a single value.
bool ParsePause(const std::string& text, unsigned& minPauseMs, unsigned& maxPauseMs) {
  unsigned lo = 0, hi = 0;
  char dash = 0;
  // The number of converted fields tells the forms apart: "300-1500" gives 3, "500" gives 1 and is
  // used for both ends, and "300-" gives 2 and is refused.
  const int n = std::sscanf(text.c_str(), "%u%c%u", &lo, &dash, &hi);
  if (n == 1) hi = lo;
  else if (n != 3 || dash != '-') return false;
  // Ten minutes at most for either end.
  if (lo > 600000 || hi > 600000) return false;
  // The ends may come in either order: "1500-300" means the same as "300-1500".
  minPauseMs = std::min(lo, hi);
  maxPauseMs = std::max(lo, hi);
  return true;
}

std::string NowIso8601() {
  const std::time_t now = std::time(nullptr);
  const LocalTime local = LocalTimeOf(now);
  return Iso8601Time(local.tm, local.utcOffsetSeconds);
}

// The result log: appended to, flushed and synced after every row.
class CsvLog {
 public:
  bool Open(const std::string& path, std::string* error) {
    // Append mode creates a missing file and puts every write at the end, so existing rows are
    // never overwritten.
    file_ = std::fopen(path.c_str(), "ab");
    if (file_ == nullptr) {
      *error = std::strerror(errno);
      return false;
    }
    // Where a file opened for appending first stands differs between C libraries, so it is moved
    // to the end before ftell() is used as the size. Size 0 means a new file, which gets the
    // heading.
    std::fseek(file_, 0, SEEK_END);
    if (std::ftell(file_) == 0) {
      if (!Write(StationCsvHeader())) {
        *error = std::strerror(errno);
        return false;
      }
      return true;
    }
    // Rows are only added under the same columns.
    std::string first;
    // The append handle cannot read, so the heading is read through a second one. If that fails,
    // the line stays empty and does not match.
    if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
      char buffer[512];
      // fgets() keeps the line end, so the heading is compared with its line end included.
      if (std::fgets(buffer, sizeof buffer, in) != nullptr) first = buffer;
      std::fclose(in);
    }
    if (first != StationCsvHeader()) {
      *error = "it has other columns (made by an earlier nrflash, or not a station log); name a new file";
      return false;
    }
    return true;
  }
  ~CsvLog() {
    if (file_ != nullptr) std::fclose(file_);
  }
  bool IsOpen() const { return file_ != nullptr; }
  // Needs an open file. True means that the text went through the C buffer to the system and was
  // synced, so a row reported as written does not sit in this process's memory.
  bool Write(const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) return false;
    if (std::fflush(file_) != 0) return false;
#ifdef _WIN32
    return ::_commit(_fileno(file_)) == 0 || errno == EBADF;  // EBADF: a pipe or a device
#else
    return ::fsync(fileno(file_)) == 0 || errno == EINVAL;  // EINVAL: a pipe or a device
#endif
  }

 private:
  std::FILE* file_ = nullptr;
};

int RunStation(const StationOptions& opt) {
  const ChipModel& model = *FindChipByName(opt.model);
  JsonEvents events(opt.json ? stdout : nullptr, "station");
  events.AddStartFields(Json{{"file", opt.file}, {"model", std::string(model.DisplayName)}});
  if (!opt.ports.empty()) events.AddStartFields(Json{{"ports", opt.ports}});
  // From here on, what the parser could not check is refused before any file is loaded or port
  // opened.
  if (opt.ports.empty() && opt.simulate == 0) return events.Fail(kExitUsage, "--port or --simulate is required");
  if (!opt.ports.empty() && opt.simulate > 0) {
    return events.Fail(kExitUsage, "--port and --simulate exclude each other");
  }
  // A set drops repeats, so a smaller size means a duplicate: ttyUSB0 given twice makes a set of 1
  // against a list of 2. Two runners would otherwise compete for one port.
  if (std::set<std::string>(opt.ports.begin(), opt.ports.end()).size() != opt.ports.size()) {
    return events.Fail(kExitUsage, "a port is named twice");
  }
  unsigned minPauseMs = 0, maxPauseMs = 0;
  // Parsed even without --simulate, so a malformed pause is refused in that case too; the default
  // passes.
  if (!ParsePause(opt.simPause, minPauseMs, maxPauseMs)) {
    return events.Fail(kExitUsage, "--sim-pause wants MIN-MAX milliseconds, e.g. 300-1500");
  }
  if (opt.simulate > 0 && !kSimulationAvailable) return events.Fail(kExitUsage, kSimulationNeedsLinux);

  // One load for the whole run: every chip gets this same image.
  // Each port's runner puts its own port into this job.
  Workbench bench = CliWorkbench(model.code, opt.loaderDir, opt.baud);
  const std::optional<IspJob> loadedJob = LoadIspJob(bench, opt.file, events);
  if (!loadedJob) return kExitFileError;
  const IspJob& job = *loadedJob;
  const ImagePtr image = job.image;

  std::string digestError;
  const std::string sha256 = FileSha256Hex(opt.file, &digestError);
  // An empty digest stands for a file that could not be read, with the reason in digestError.
  if (sha256.empty()) return events.Fail(kExitFileError, "cannot read " + opt.file + ": " + digestError);
  const std::string host = asio::ip::host_name();

  // Serial numbers: where they go, and the counter, all checked before the
  // first chip.
  const SerialLayout layout{opt.serialAddress.value_or(0), opt.serialWidth,
                            SerialFormatNamed(opt.serialFormat).value_or(SerialFormat::Le)};
  std::unique_ptr<SerialCounterFile> counter;
  if (opt.serialAddress) {
    const std::string problem = SerialPlacementProblem(*image, layout, opt.serialOverwrite);
    if (!problem.empty()) return events.Fail(kExitFileError, problem);
    // Without a target count the run has no known length, so only the first number is required to
    // fit.
    const std::uint64_t chips = opt.count > 0 ? static_cast<std::uint64_t>(opt.count) : 1;
    // Returns an empty string when all the numbers fit, otherwise the message. For example, 10
    // chips from 250, 1 apart, end at 259, which a single binary byte cannot hold.
    auto fitProblem = [&](std::uint64_t first) -> std::string {
      if (SerialsFit(first, opt.serialStep, chips, layout.width, layout.format)) return {};
      return FormatText("serial numbers from %llu, %llu apart, do not fit %d byte%s as %s for %llu chip%s "
                        "(the largest is %llu)",
                        static_cast<unsigned long long>(first), static_cast<unsigned long long>(opt.serialStep),
                        layout.width, layout.width == 1 ? "" : "s", SerialFormatName(layout.format),
                        static_cast<unsigned long long>(chips), chips == 1 ? "" : "s",
                        static_cast<unsigned long long>(LargestSerial(layout.width, layout.format)));
    };
    // A counter still to be made starts at --serial-start: refused before it is made.
    std::error_code ec;
    if (opt.serialReset || !std::filesystem::exists(PathFromUtf8(opt.serialState), ec)) {
      if (const std::string tooMany = fitProblem(opt.serialStart); !tooMany.empty())
        return events.Fail(kExitFileError, tooMany);
    }
    SerialCounterFile::Opened opened =
        SerialCounterFile::Open(opt.serialState, opt.serialStart, opt.serialStep, opt.serialReset);
    if (!opened.counter) return events.Fail(kExitFileError, opened.error);
    counter = std::move(opened.counter);
    if (opened.created) {
      PrintText(stderr, "nrflash-cli: serial counter %s made; the first serial number is %llu\n",
                opt.serialState.c_str(), static_cast<unsigned long long>(counter->Next()));
    }
    // Checked again with the counter's real next number: an existing file may be far past
    // --serial-start, which the test above did not look at.
    if (const std::string tooMany = fitProblem(counter->Next()); !tooMany.empty())
      return events.Fail(kExitFileError, tooMany);
  }
  CsvLog csv;
  // Opened after the load and the serial checks, so a run they refuse does not leave a new log
  // file behind.
  if (!opt.log.empty()) {
    std::string error;
    if (!csv.Open(opt.log, &error)) return events.Fail(kExitFileError, "cannot write " + opt.log + ": " + error);
  }

  CliEventLoop loop;

  // The ports: as named, or the simulated sockets.
  std::vector<std::string> names = opt.ports;
  // The paths are what the runners open and the names are what the user sees. They are equal for
  // real ports and differ for simulated sockets.
  std::vector<std::string> paths = opt.ports;
#ifndef _WIN32
  std::unique_ptr<sim::SimSockets> sockets;
  if (opt.simulate > 0) {
    sim::ChipMix mix;
    mix.refuseShare = opt.simRefuse;
    mix.failShare = opt.simFail;
    mix.minPauseMs = minPauseMs;
    mix.maxPauseMs = maxPauseMs;
    sim::ChipSimOptions base;
    base.model = model.code;
    base.emulateWireTime = opt.simWireTime;
    // Without --sim-seed each run draws a fresh seed; a given one is passed on unchanged to the
    // chip generator.
    const std::uint32_t seed = opt.simSeed ? *opt.simSeed : std::random_device{}();
    // Shared, as the pool feeds all the simulated sockets and is read again after the run.
    auto pool = std::make_shared<sim::ChipPool>(
        base, sim::RandomChips(static_cast<std::size_t>(opt.simulate), mix, image->BlockCount, seed));
    std::string error;
    sockets = sim::SimSockets::Start(pool, opt.simPorts, 1000, &error);
    if (!sockets) return events.Fail(kExitPortError, "cannot start the simulated sockets: " + error);
    // Both lists are replaced together, one entry per socket, so that their indexes still agree.
    paths = sockets->Ports();
    names.clear();
    for (int i = 0; i < opt.simPorts; ++i) names.push_back(sim::SimSockets::SocketName(i));
  }
#endif

  // JSON wins over the terminal's abilities; without it, a stdout that wants no colour gets plain
  // lines.
  const StationOutput mode =
      opt.json ? StationOutput::Json : (WantsColour(stdout) ? StationOutput::Terminal : StationOutput::Plain);
  StationView view(stdout, mode, names, events);
  TerminalSize terminal(loop.Io(), stdout);
  if (mode == StationOutput::Terminal) {
    view.SetColumns(terminal.columns());
    terminal.OnResized([&](int columns) { view.SetColumns(columns); });
  }
  StationTally tally(names.size(), opt.count);
  std::optional<std::chrono::steady_clock::time_point> clock;  // from the start of the first port
  // Returns 0 until the clock is set, so it may be called before the ports start.
  auto elapsed = [&] {
    if (!clock) return 0.0;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - *clock);
    return static_cast<double>(ms.count()) / 1000.0;
  };


  std::vector<std::unique_ptr<StationPortRunner>> runners;
  // These flags are shared by the callbacks below and read after the loop, so they must outlive
  // it. ending marks that the ports have already been told to end.
  bool interrupted = false;
  bool ending = false;
  bool csvFailed = false;
  bool portUnusable = false;
  bool serialFailed = false;
  std::string failure;  // why the run ends early: a port that never opened, the CSV file, the serial numbers
  // The chip under way on each port: its serial number and its image's checksum.
  std::vector<ChipTrace> traces(paths.size(), ChipTrace{std::nullopt, image->ImageChecksum});
  std::vector<std::string> refused(paths.size());  // why a chip that answered was not written
  SerialRange serialsGiven;

  // The end used for a reached count, a finished simulation and a failed log or counter. Several
  // of these can happen in one run; the guard makes the later ones do nothing.
  auto finishAll = [&] {
    if (ending) return;
    ending = true;
    for (auto& r : runners) r->Port().Finish();
  };
  // Ends the loop once every port stopped and its last frame has left.
  std::function<void()> checkAllStopped = [&] {
    const bool all = std::all_of(runners.begin(), runners.end(),
                                 [](const auto& r) { return r->Port().State() == StationPortState::Stopped; });
    if (!all) return;
    // A stopped port may still be closing its link, so this looks again every 10 ms and quits once
    // none is.
    if (std::any_of(runners.begin(), runners.end(), [](const auto& r) { return r->LinkClosing(); })) {
      loop.After(10, checkAllStopped);
      return;
    }
    loop.Quit();
  };
  // With simulated chips the run ends once every chip had its result.
  auto checkSimulationDone = [&] {
#ifndef _WIN32
    if (!sockets) return;
    const bool chipUnderWay =
        std::any_of(runners.begin(), runners.end(), [](const auto& r) { return r->Port().ChipUnderWay(); });
    // Either enough results are in, or the pool has no chips left and no port is working on one.
    // The second test ends a run in which fewer results than chips were counted and which would
    // otherwise wait for ever.
    if (tally.Totals().Finished() >= opt.simulate || (sockets->Pool()->Outstanding() == 0 && !chipUnderWay)) {
      finishAll();
    }
#endif
  };

  StationCallbacks callbacks;
  // The hook is set only with a counter; without one, no chip gets an image of its own.
  if (counter) {
    // A chip that answered takes the next number: stored as taken before
    // its image, with the number in it, is written.
    callbacks.chipAnswered = [&](std::size_t port) -> ChipImage {
      // After a counter failure no port takes another number. Ports that still see a chip get no
      // image and the first reason.
      if (serialFailed) return ChipImage{nullptr, failure};
      SerialCounterFile::ChipSerial chip = counter->TakeFor(*image, layout);
      if (!chip.number) {
        serialFailed = true;
        failure = chip.error;
        // Kept for chipDone, which turns this chip's result into a failure with this text.
        refused[port] = chip.error;
        view.Note("nrflash-cli: " + chip.error + "; that chip is not written, the station stops");
        finishAll();
        return ChipImage{nullptr, chip.error};
      }
      // The checksum is that of the image with the number in it, so the log shows what this chip
      // was given and not the file's own checksum.
      traces[port] = ChipTrace{*chip.number, chip.image->ImageChecksum};
      // The first number is set once and the last one follows each chip, which gives the range for
      // the closing summary.
      if (!serialsGiven.first) serialsGiven.first = *chip.number;
      serialsGiven.last = *chip.number;
      return ChipImage{chip.image, {}};
    };
  }
  // Called once per result. The order matters: a refusal is applied first, then the tally counts
  // the chip, the row is written, the view is updated, and only then is the end of the run
  // considered.
  callbacks.chipDone = [&](std::size_t port, const ChipResult& done) {
    ChipResult result = done;
    if (!refused[port].empty()) {
      // Not written for want of a serial number: a failed chip, and why.
      result.verdict = ChipVerdict::Failed;
      // Taking the text also clears it, so the next chip on this port is not failed for the same
      // reason.
      result.failure = std::exchange(refused[port], {});
    }
    const ChipRecord& record = tally.Record(port, result);
    const ChipTrace trace = std::exchange(traces[port], ChipTrace{std::nullopt, image->ImageChecksum});
    const std::string time = NowIso8601();
    // After one failed write no more rows are tried, though ports that are still finishing may
    // report further results.
    if (csv.IsOpen() && !csvFailed) {
      StationCsvRow row{time,           names[port],    std::string(model.DisplayName), opt.file, trace.checksum,
                        result.verdict, result.seconds, result.failure,                 trace.serial, sha256,
                        host,           NRFLASH_VERSION};
      if (!csv.Write(StationCsvLine(row))) {
        csvFailed = true;
        // errno is read before the view prints anything, since output could change it.
        failure = FormatText("cannot write %s: %s", opt.log.c_str(), std::strerror(errno));
        view.Note("nrflash-cli: " + failure + "; stopping");
        finishAll();
      }
    }
    view.Chip(record, trace, tally, elapsed());
    // Tested after the chip has been logged and shown, so the chip that reaches the target is in
    // both.
    if (tally.CountReached()) finishAll();
    checkSimulationDone();
  };
  callbacks.stateChanged = [&](std::size_t port, StationPortState state, std::string_view detail) {
    view.PortState(port, state, detail);
    // Reads runners[port], which is there because the ports are started only after all the runners
    // have been created.
    if (state == StationPortState::Stopped && runners[port]->Port().Unusable()) {
      // A port that never opened ends the station: waiting would not make
      // a mistyped name appear.
      const std::string why = runners[port]->OpenFailureText();
      const std::string text = FormatText(
          "%s: %s", names[port].c_str(),
          OneLine(Shown(Text::Format("%1\n%2", {Text(kPortOpenFailedMessage), Text::Value(why)}))).c_str());
      // With several bad names, the closing report keeps the first one; the others are still
      // printed as they come.
      if (!portUnusable) failure = text;  // the first such port; it decides the exit code
      portUnusable = true;
      const std::string line = "nrflash-cli: " + text;
      if (view.Mode() == StationOutput::Terminal) {
        view.Note(line);
      } else {
        // In plain and JSON mode the line goes to stderr, so it does not mix with the rows or
        // events on stdout.
        PrintText(stderr, "%s\n", line.c_str());
      }
      if (!ending) {
        ending = true;
        // Posted and not called directly, so that the ports are not stopped from inside one port's
        // own callback.
        loop.Post([&] {
          for (auto& r : runners) r->Port().Stop();
        });
      }
    }
    // Also posted, so the check runs after this callback has returned. With several ports, only
    // the check that finds the last one stopped goes on to quit the loop.
    if (state == StationPortState::Stopped) loop.Post(checkAllStopped);
  };
  callbacks.progress = [&](std::size_t port, int low, int high, int position) {
    view.PortProgress(port, low, high, position);
  };
  callbacks.phaseProgress = [&](std::size_t port, IspPhase phase, int done, int total) {
    view.PortPhase(port, phase, done, total);
  };
  if (opt.verbose) callbacks.logLine = [&](std::size_t port, const LogEntry& entry) { view.Log(port, entry); };

  // Seconds become whole milliseconds: the defaults 5.0 and 3.0 turn into 5000 and 3000.
  const IspSettings isp{.replyTimeoutMs = static_cast<int>(opt.replyTimeout * 1000)};
  const StationPortSettings station{.verify = opt.verify, .retryMs = static_cast<int>(opt.retryInterval * 1000)};
  // The index passed here is the port number that every callback gets back, so it has to match
  // names, traces and refused.
  for (std::size_t i = 0; i < paths.size(); ++i) {
    runners.push_back(
        std::make_unique<StationPortRunner>(loop.Io(), i, paths[i], job, isp, station, callbacks));
  }

  InterruptNotifier interrupt(loop.Io(), [&] {
    if (interrupted) {
      loop.Quit();  // a second Ctrl-C: do not wait for the ports any longer
      return;
    }
    interrupted = true;
    // Set directly and not through finishAll(), because the ports are told to Stop() here and not
    // to Finish(). A later finishAll() then does nothing, and the loop quits once checkAllStopped
    // sees every port stopped.
    ending = true;
    for (auto& r : runners) r->Port().Stop();
  });
  CliTimer refresh(loop.Io(), [&] {
    view.Refresh(tally, elapsed());
    // Checked on the timer too, as the pool may run empty without another result coming in.
    checkSimulationDone();
  });
  refresh.Start(200, true);

  loop.Post([&] {
    // The clock starts before the ports, and the view prints its heading before any port can
    // report.
    clock = std::chrono::steady_clock::now();
    view.Start(StationStartInfo{opt.file, std::string(model.DisplayName), image->ImageChecksum, image->BlockCount,
                                opt.count, opt.simulate, sha256, host, NRFLASH_VERSION, counter != nullptr});
    view.Refresh(tally, 0);
    for (auto& r : runners) r->Port().Start();
  });
  loop.Run();
  refresh.Stop();
  // Taken once, right after the loop, so stopping the sockets and comparing the flash below do not
  // count as running time.
  const double seconds = elapsed();

#ifndef _WIN32
  if (sockets) {
    // Stopped before the fates are read, so the chips' flash is no longer changing during the
    // comparison.
    sockets->Stop();
    const std::vector<sim::ChipFate> fates = sockets->Pool()->Fates();
    // With serial numbers a chip holds the image everywhere but there.
    const std::size_t serialAt = counter ? layout.address : 0;
    const std::size_t serialEnd = counter ? layout.address + static_cast<std::size_t>(layout.width) : 0;
    auto holdsImage = [&](const std::vector<std::uint8_t>& flash) {
      if (flash.size() != image->bytes.size()) return false;
      for (std::size_t i = 0; i < flash.size(); ++i) {
        if ((i < serialAt || i >= serialEnd) && flash[i] != image->bytes[i]) return false;
      }
      return true;
    };
    std::string serials;  // read back from the chips' flash, in the order they were taken out
    long holding = 0;
    for (const sim::ChipFate& f : fates) {
      // Only chips that hold the image are asked for their serial number; a half-written one would
      // give a meaningless value.
      if (!holdsImage(f.flash)) continue;
      ++holding;
      if (!counter) continue;
      const auto serial = DecodeSerial(std::span(f.flash).subspan(serialAt, serialEnd - serialAt), layout.format);
      serials += serials.empty() ? "" : ", ";
      serials += serial ? std::to_string(*serial) : "(none)";
    }
    // The fates can be fewer than the chips asked for, for example when the run was interrupted.
    view.Note(FormatText("simulated chips: %zu of %d had their turn; with the image: %ld, without: %zu",
                         fates.size(), opt.simulate, holding, fates.size() - static_cast<std::size_t>(holding)));
    if (counter && holding > 0) view.Note("serial numbers in their flash: " + serials);
  }
#endif
  int exitCode = kExitOk;
  // An unusable port outranks a failed log or counter, and both outrank the chips' results, so the
  // exit code names what ended the station early.
  if (portUnusable) {
    exitCode = kExitPortError;
  } else if (csvFailed || serialFailed) {
    exitCode = kExitFileError;
  } else {
    switch (tally.End(interrupted)) {
      case StationEnd::AllPassed: exitCode = kExitOk; break;
      case StationEnd::ChipsFailed: exitCode = kExitOperationFailed; break;
      case StationEnd::Interrupted: exitCode = CancelledExitCode(); break;
    }
  }
  view.Finish(tally, seconds, exitCode, interrupted, failure, serialsGiven);
  // Locals declared after the runners, such as the callbacks and the timer, would be destroyed
  // before them at the return. Clearing the list here lets the runners go while everything they
  // may use still exists.
  runners.clear();
  return exitCode;
}

}  // namespace

void AddStationCommand(CLI::App& app, int& exitCode) {
  // Shared with the callback, because the parser fills these fields after this function has
  // returned.
  auto opt = std::make_shared<StationOptions>();
  CLI::App* cmd = app.add_subcommand(
      "station", "Production station: program chip after chip on one or more ports, with counts and a result log");
  cmd->add_option("FILE", opt->file, "Intel HEX or BIN file (loaded once; every chip gets the same image)")
      ->required()
      ->check(FirmwareFiles());
  cmd->add_option("--model,-m", opt->model, "chip model, e.g. NR7QKM1014")->required()->check(ChipModelName());
  cmd->add_option("--port,-p", opt->ports, "serial port; repeat for more ports (--port ttyUSB0 --port ttyUSB1)")
      ->allow_extra_args(false)  // one port each, so a FILE after it stays the file
      ->check(completion::OffersPorts());
  cmd->add_option("--baud", opt->baud, "rate to ask the chip for after the handshake (the box always gets 460800)")
      ->check(CLI::IsMember({"auto", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"}))
      ->capture_default_str();
  cmd->add_flag("--verify", opt->verify, "verify every chip written through a downloader box");
  cmd->add_option("--count", opt->count, "stop once this many chips passed in total (default: until Ctrl-C)")
      ->check(CLI::Range(1, 100000000));
  cmd->add_option("--log", opt->log, "append one CSV row per chip to this file")
      ->check(completion::OffersFiles({"*.csv"}));
  cmd->add_flag("--json", opt->json, "one JSON object per event on stdout; the last one is the outcome");
  cmd->add_flag("--verbose", opt->verbose, "also show every log line of every port");
  cmd->add_option("--loader-dir", opt->loaderDir, "folder with the chip maker's loaders (as for program)")
      ->check(completion::OffersDirectories());
  cmd->add_option("--reply-timeout", opt->replyTimeout, "seconds to wait for each chip reply")
      ->check(CLI::Range(0.1, 600.0))
      ->capture_default_str();
  cmd->add_option("--retry-interval", opt->retryInterval,
                  "seconds between tries of a port that went away (default 3); a port that cannot be opened at "
                  "the start ends the station (exit code 3)")
      ->check(CLI::Range(0.1, 3600.0));
  cmd->add_option("--simulate", opt->simulate, "N simulated chips arriving one after another instead of --port")
      ->check(CLI::Range(1, 1000000));
  cmd->add_option("--sim-ports", opt->simPorts, "simulated sockets (default 1)")->check(CLI::Range(1, 64));
  cmd->add_option("--sim-refuse", opt->simRefuse, "share of simulated chips that refuse one block (default 0.1)")
      ->check(CLI::Range(0.0, 1.0));
  cmd->add_option("--sim-fail", opt->simFail, "share of bad simulated chips, whose erase fails (default 0.05)")
      ->check(CLI::Range(0.0, 1.0));
  // Has no check here: the text is parsed in RunStation, which ends with a usage error if it is
  // malformed.
  cmd->add_option("--sim-pause", opt->simPause,
                  "power-up pause of each simulated chip, random in MIN-MAX milliseconds (default 300-1500)");
  cmd->add_option("--sim-seed", opt->simSeed, "seed of the simulated chips' randomness");
  cmd->add_flag("--sim-wire-time", opt->simWireTime, "the simulated chips take the line's real time per byte");
  CLI::Option* serial =
      cmd->add_option("--serial", opt->serialAddress,
                      "give every chip its own serial number, written at this flash address (decimal or 0x hex); "
                      "needs --serial-state");
  // Collected so that the callback can ask whether any of them was typed; the fields cannot tell,
  // as they hold defaults.
  std::vector<CLI::Option*> serialDetails{
      cmd->add_option("--serial-width", opt->serialWidth, "bytes of the serial number, 1-16 (default 4)")
          ->check(CLI::Range(1, kMaxSerialWidth)),
      cmd->add_option("--serial-format", opt->serialFormat,
                      "le or be (binary, least or most significant byte first), bcd (two digits a byte), ascii "
                      "(decimal digits, zero-padded) (default le)")
          ->check(CLI::IsMember({"le", "be", "bcd", "ascii"})),
      cmd->add_option("--serial-start", opt->serialStart,
                      "first serial number when the counter file is made (default 1)"),
      cmd->add_option("--serial-step", opt->serialStep, "from one serial number to the next (default 1)")
          ->check(CLI::PositiveNumber),
      cmd->add_option("--serial-state", opt->serialState,
                      "the counter file: the next serial number, stored before each chip gets one")
          ->check(completion::OffersFiles()),
      cmd->add_flag("--serial-overwrite", opt->serialOverwrite,
                    "write the serial number over data of the file at that address"),
      cmd->add_flag("--serial-reset", opt->serialReset,
                    "start the counter again at --serial-start (whatever the file holds)"),
  };
  cmd->callback([opt, serial, serialDetails, &exitCode] {
    const bool detail = std::any_of(serialDetails.begin(), serialDetails.end(),
                                    [](const CLI::Option* o) { return o->count() > 0; });
    // Refused because these settings would have no effect without an address. RunStation is not
    // reached, so the error gets an event writer of its own, and a --json caller sees it there.
    if (detail && serial->count() == 0) {
      JsonEvents events(opt->json ? stdout : nullptr, "station");
      exitCode = events.Fail(kExitUsage, "the --serial-... options need --serial ADDRESS");
      return;
    }
    if (serial->count() > 0 && opt->serialState.empty()) {
      JsonEvents events(opt->json ? stdout : nullptr, "station");
      exitCode = events.Fail(kExitUsage, "--serial needs --serial-state FILE, the counter that keeps every serial "
                                         "number from being given twice");
      return;
    }
    exitCode = RunStation(*opt);
  });
}

}  // namespace nrflash::cli
