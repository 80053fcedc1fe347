// SPDX-License-Identifier: MIT
// nrflash-cli touch: the window's touch debug mode from a terminal. Connects
// to the debug board and its target as the touch panel does, shows every
// poll, writes the thresholds asked for once the board has named its
// channels and checks them in a later poll, exports the threshold fragment
// and disconnects cleanly after --seconds or on Ctrl-C. At the end it prints
// every channel's signal, noise, SNR and suggested threshold, and with
// --apply-suggested writes those thresholds and checks them as --threshold
// does. --record keeps the session in a file; --replay plays such a file
// back through the same receiver instead of a board.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <unistd.h>

#include "cli/CliEventLoop.h"
#include "cli/CliNotifier.h"
#include "cli/CliWorkbench.h"
#include "cli/Commands.h"
#include "cli/ConsoleOutput.h"
#include "cli/ExitCodes.h"
#include "cli/InterruptNotifier.h"
#include "cli/JsonEvents.h"
#include "cli/TerminalFit.h"
#include "cli/TerminalLog.h"
#include "cli/TouchJson.h"
#include "cli/TouchView.h"
#include "cli/SimulationSupport.h"
#ifndef _WIN32
#include "sim/PtyPeer.h"
#endif
#include "files/AtomicFile.h"
#include "serial/SerialLink.h"
#include "touch/AsioTouchHost.h"
#include "touch/TouchExport.h"
#include "touch/TouchThresholdWrites.h"
#include "touch/AsioTouchReplay.h"

namespace nrflash::cli {
namespace {

struct TouchOptions {
  std::string port;
  bool simulate = false;
  double seconds = 0;  // 0: until Ctrl-C
  std::vector<std::string> thresholds;
  std::string exportFile;
  std::string csvFile;
  bool json = false;
  bool applySuggested = false;
  std::string recordFile;
  std::string replayFile;
  double speed = 1;  // replay pace; 0: as fast as it goes
};

// "TP5=300" (or "5=300"): a channel from 0 to 23 and a 16-bit threshold.
std::optional<std::pair<int, std::int32_t>> ParseThreshold(std::string_view text, std::string* why = nullptr) {
  const std::size_t eq = text.find('=');
  std::string_view tp = text.substr(0, eq);
  if (tp.size() >= 2 && (tp[0] == 'T' || tp[0] == 't') && (tp[1] == 'P' || tp[1] == 'p')) tp.remove_prefix(2);
  int channel = -1;
  std::int32_t value = -1;
  auto number = [](std::string_view digits, auto& out) {
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    return !digits.empty() && ec == std::errc{} && end == digits.data() + digits.size();
  };
  if (eq == std::string_view::npos || !number(tp, channel) || channel < 0 || channel >= kTouchChannels ||
      !number(text.substr(eq + 1), value) || value < 0 || value > 0xFFFF) {
    if (why) *why = "expected TPn=VALUE with n from 0 to 23 and VALUE from 0 to 65535, not '" + std::string(text) + "'";
    return std::nullopt;
  }
  return std::pair{channel, value};
}

// What every poll shows (table, plain line or JSON; CSV rows) and the signal
// and noise figures it feeds, for a live session and a replay alike.
class PollPrinter {
 public:
  PollPrinter(const TouchOptions& opt, JsonEvents& events)
      : opt_(opt), events_(events), out_(opt.json ? stderr : stdout), terminal_(CursorControl(stdout) && !opt.json),
        live_(stdout, terminal_) {}

  bool OpenCsv() {
    if (opt_.csvFile.empty()) return true;
    csv_.open(opt_.csvFile, std::ios::trunc);
    if (!csv_) return false;
    csv_ << kTouchCsvHeader << '\n';
    return true;
  }

  // False when there was nothing new to show.
  bool Poll(const TouchState& s, double seconds) {
    // Nothing to show before the board named its channels, or when nothing
    // came since the last poll.
    if (s.framesOfType[kTouchChannelList - kTouchFirstType] == 0 || s.framesApplied == shownFrames_) return false;
    shownFrames_ = s.framesApplied;
    tuning_.AddPoll(s);
    const TouchSnapshot snap = SnapshotOf(s, seconds);
    if (opt_.json) {
      events_.Emit("poll", TouchPollFields(snap));
    } else if (terminal_) {
      live_.Update(TouchTableLines(snap, WantsColour(stdout)));
    } else {
      PrintText(stdout, "%s\n", TouchPlainLine(snap).c_str());
      std::fflush(stdout);
    }
    if (csv_.is_open()) {
      for (const std::string& row : TouchCsvRows(snap)) csv_ << row << '\n';
      csv_.flush();
    }
    return true;
  }

  // The signal and noise figures of the run, once at its end.
  void PrintTuning() {
    if (shownFrames_ == 0) return;
    const auto channels = tuning_.Channels();
    if (opt_.json) {
      events_.Emit("tuning", TouchTuningFields(channels));
    } else {
      live_.Hide();
      for (const std::string& line : TouchTuningLines(channels)) PrintText(stdout, "%s\n", line.c_str());
    }
    std::fflush(stdout);
  }

  std::FILE* out() const { return out_; }
  bool terminal() const { return terminal_; }
  LiveTable& live() { return live_; }
  const TouchTuning& tuning() const { return tuning_; }
  bool shownAny() const { return shownFrames_ != 0; }

 private:
  const TouchOptions& opt_;
  JsonEvents& events_;
  std::FILE* out_;
  bool terminal_;
  LiveTable live_;
  std::ofstream csv_;
  TouchTuning tuning_;
  std::uint32_t shownFrames_ = 0;
};

class TouchSession {
 public:
  TouchSession(const TouchOptions& opt, CliEventLoop& loop, const std::string& port, JsonEvents& events)
      : opt_(opt),
        loop_(loop),
        events_(events),
        printer_(opt, events),
        out_(printer_.out()),
        log_(out_),
        jsonLog_(events),
        live_(printer_.live()),
        liveLog_(opt.json ? static_cast<LogSink&>(jsonLog_) : log_, live_),
        link_(loop.Io(), notifier_),
        host_(loop.Io(), link_, liveLog_, notifier_),
        interrupt_(loop.Io(), [this] { Finish(CancelledExitCode(), true); }) {
    host_.setPortName(port);
    if (!opt.exportFile.empty()) host_.setExportPath(opt.exportFile);
    for (const std::string& t : opt.thresholds) {
      const auto parsed = *ParseThreshold(t);
      writes_.Add(parsed.first, parsed.second);
    }
    host_.events().linkEvent = [this](TouchLinkEvent e) { OnLinkEvent(e); };
    host_.events().polled = [this] { OnPoll(); };
    host_.events().exported = [this](bool written, const std::string&) { exportWritten_ = written; };
  }

  bool OpenCsv() { return printer_.OpenCsv(); }

  bool StartRecording() {
    if (opt_.recordFile.empty()) return true;
    std::string why;
    if (host_.StartRecording(opt_.recordFile, &why)) return true;
    events_.Fail(kExitFileError, "cannot write " + opt_.recordFile + ": " + why);
    return false;
  }

  int Run() {
    loop_.Post([this] { engine().ConnectClicked(); });
    loop_.Run();
    host_.StopRecording();
    printer_.PrintTuning();
    // The port that would not open said why in a message box.
    if (!notifier_.LastMessage().empty()) events_.NoteError(notifier_.LastMessage());
    return exitCode_;
  }

 private:
  TouchEngine& engine() { return host_.engine(); }

  // A message printed above the live table; one on stderr is the run's
  // error for --json's outcome.
  template <typename... Args>
  void Say(std::FILE* to, const char* format, Args... args) {
    live_.Hide();
    PrintText(to, format, args...);
    std::fflush(to);
    live_.Show();
    if (to == stderr) {
      std::string text = FormatText(format, args...);
      if (text.starts_with("nrflash-cli: ")) text.erase(0, 13);
      while (!text.empty() && text.back() == '\n') text.pop_back();
      events_.NoteError(text);
    }
  }

  void OnLinkEvent(TouchLinkEvent e) {
    const int code = ExitCodeOf(ResultOf(e));
    switch (e) {
      case TouchLinkEvent::Connected:
        connected_ = true;
        since_ = std::chrono::steady_clock::now();
        if (opt_.seconds > 0) loop_.After(static_cast<int>(opt_.seconds * 1000), [this] { Finish(kExitOk, true); });
        break;
      case TouchLinkEvent::BoardSilent:
      case TouchLinkEvent::TargetSilent:
        Finish(code, false);  // the target was not reached; the link is still open: disconnect
        break;
      case TouchLinkEvent::Disconnected:
        // Ours when the command is finishing; otherwise the link went away.
        Quit(finishing_ ? exitCode_ : kExitPortError);
        break;
      case TouchLinkEvent::OpenFailed:
      case TouchLinkEvent::TargetRefused:
      case TouchLinkEvent::LinkLost:
        Quit(code);
        break;
    }
  }

  void OnPoll() {
    if (!printer_.Poll(engine().State(), SecondsConnected())) return;
    SendAndConfirmThresholds();
  }

  // --apply-suggested: the thresholds the run suggests join the ones to
  // write and confirm. False when no channel has one (none was touched).
  bool QueueSuggested() {
    const TouchState& s = engine().State();
    std::string list;
    for (const TouchChannelTuning& c : printer_.tuning().Channels()) {
      const auto value = c.Suggested();
      if (!value || s.SlotOf(c.tp) < 0) continue;
      writes_.Add(c.tp, *value);
      list += " TP" + std::to_string(c.tp) + "=" + std::to_string(*value);
    }
    if (list.empty()) {
      Say(stderr, "nrflash-cli: no channel was touched, so no threshold can be suggested\n");
      return false;
    }
    Say(out_, "applying suggested thresholds:%s\n", list.c_str());
    return true;
  }

  // One write per poll, sent again while the board does not report it (see
  // TouchThresholdWrites); every confirmation is told, and so is every try
  // that failed and why.
  void SendAndConfirmThresholds() {
    const TouchWriteEvents events = writes_.OnPoll(engine().State(), [this](int tp, std::int32_t value) {
      engine().WriteTouchThreshold(tp, value);
    });
    for (const TouchThresholdWrite& w : events) {
      switch (w.status) {
        case TouchWriteStatus::Confirmed:
          Say(out_, "TP%d threshold %d confirmed by the board\n", w.tp, w.value);
          break;
        case TouchWriteStatus::Waiting:  // sent again at a later poll
          if (w.reason == TouchWriteReason::OtherValue) {
            Say(out_, "TP%d threshold %d not confirmed yet: the board reports %d; sending it again (try %d of %d)\n",
                w.tp, w.value, w.reported, w.attempts + 1, kTouchWriteAttempts);
          } else if (w.reason == TouchWriteReason::Unreported) {
            Say(out_, "TP%d threshold %d not confirmed yet: the board's reports leave TP%d out; sending it again (try %d of %d)\n",
                w.tp, w.value, w.tp, w.attempts + 1, kTouchWriteAttempts);
          } else {
            Say(out_, "TP%d threshold %d not confirmed yet: it did not leave the tool; sending it again (try %d of %d)\n",
                w.tp, w.value, w.attempts + 1, kTouchWriteAttempts);
          }
          break;
        case TouchWriteStatus::NotActive:
          Say(stderr, "nrflash-cli: TP%d is not an active channel of the board\n", w.tp);
          Finish(kExitOperationFailed, true);
          return;
        case TouchWriteStatus::Mismatch:
          Say(stderr, "nrflash-cli: TP%d threshold %d not confirmed: after %d tries the board still reports %d\n", w.tp,
              w.value, w.attempts, w.reported);
          Finish(kExitOperationFailed, true);
          return;
        case TouchWriteStatus::Unanswered:
          if (w.reason == TouchWriteReason::NotSent) {
            Say(stderr, "nrflash-cli: TP%d threshold %d not confirmed: after %d tries it never left the tool\n", w.tp,
                w.value, w.attempts);
          } else {
            Say(stderr, "nrflash-cli: TP%d threshold %d not confirmed: after %d tries the board's reports still leave TP%d out\n",
                w.tp, w.value, w.attempts, w.tp);
          }
          Finish(kExitOperationFailed, true);
          return;
        default:
          break;
      }
    }
    if (endAtConfirmation_ && writes_.AllConfirmed()) Finish(kExitOk, true);
  }

  // Ends the session: exports when asked to, then disconnects; the command
  // ends once the link is closed.
  void Finish(int code, bool mayExport) {
    if (finishing_) return;
    if (code == kExitOk && opt_.applySuggested && !suggestedQueued_) {
      suggestedQueued_ = true;
      if (connected_ && !QueueSuggested()) code = kExitOperationFailed;
    }
    if (code == kExitOk && !writes_.AllConfirmed() && !endAtConfirmation_) {
      // The poll that confirms them ends the command; a board that never
      // does fails it.
      endAtConfirmation_ = true;
      // Writes go one per poll and each may be tried three times, each try
      // judged within a few polls; this only ends a board that stopped
      // answering polls altogether.
      const int polls =
          (static_cast<int>(writes_.Writes().size()) * kTouchWriteAttempts + 1) * (kTouchPollsToConfirm + 3);
      loop_.After(polls * 100 + 500, [this] {
        if (finishing_) return;
        Say(stderr, "nrflash-cli: the board did not confirm every threshold\n");
        Finish(kExitOperationFailed, true);
      });
      return;
    }
    finishing_ = true;
    exitCode_ = code;
    if (exitCode_ == kExitOk && !printer_.shownAny()) {
      Say(stderr, "nrflash-cli: the board answered no poll\n");
      exitCode_ = kExitOperationFailed;
    }
    if (mayExport && connected_ && !opt_.exportFile.empty()) {
      engine().ExportTouchConfig();  // the log says where it went, or why not
      if (!exportWritten_ && exitCode_ == kExitOk) exitCode_ = kExitFileError;
    }
    if (link_.IsOpen()) {
      engine().ConnectClicked();  // disconnect; the panel turns idle on the next link tick
    } else {
      Quit(exitCode_);
    }
  }

  void Quit(int code) {
    if (quitting_) return;
    quitting_ = true;
    exitCode_ = code;
    // Let the port drain the disconnect command before the loop ends.
    loop_.After(50, [this] { loop_.Quit(); });
  }

  // Seconds since the target connected, in whole milliseconds; 0 before.
  double SecondsConnected() const {
    if (!since_) return 0;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - *since_);
    return static_cast<double>(ms.count()) / 1000.0;
  }

  const TouchOptions& opt_;
  CliEventLoop& loop_;
  JsonEvents& events_;
  PollPrinter printer_;
  std::FILE* out_;
  TerminalLog log_;
  JsonLogSink jsonLog_;
  LiveTable& live_;
  LiveTableLog liveLog_;
  CliNotifier notifier_;
  SerialLink link_;
  AsioTouchHost host_;
  InterruptNotifier interrupt_;
  std::optional<std::chrono::steady_clock::time_point> since_;
  TouchThresholdWrites writes_;
  bool suggestedQueued_ = false;
  bool exportWritten_ = false;
  bool connected_ = false;
  bool finishing_ = false;
  bool quitting_ = false;
  bool endAtConfirmation_ = false;
  int exitCode_ = kExitOperationFailed;
};

// --replay: a recorded session played back through the same receiver, at
// --speed times real time (0: as fast as it goes), shown as live.
class ReplaySession {
 public:
  ReplaySession(const TouchOptions& opt, CliEventLoop& loop, std::vector<TouchSessionEvent> events, JsonEvents& json)
      : opt_(opt),
        loop_(loop),
        json_(json),
        printer_(opt, json),
        replay_(loop.Io(), std::move(events), opt.speed),
        interrupt_(loop.Io(), [this] { End(CancelledExitCode()); }) {
    replay_.OnPolled([this](std::uint64_t ms) {
      // Seconds since the target connected, as a live run counts them.
      if (!firstPoll_) firstPoll_ = ms;
      const std::uint64_t origin = replay_.Replay().ConnectedAt().value_or(*firstPoll_);
      printer_.Poll(replay_.Replay().State(), static_cast<double>(ms - std::min<std::uint64_t>(origin, ms)) / 1000.0);
    });
    replay_.OnFinished([this] { End(Ended()); });
  }

  bool OpenCsv() { return printer_.OpenCsv(); }

  int Run() {
    PrintText(printer_.out(), "replaying %s: %.1f s of session\n", opt_.replayFile.c_str(),
                 static_cast<double>(replay_.Replay().Duration() - replay_.Replay().NextTime()) / 1000.0);
    replay_.Start();
    loop_.Run();
    printer_.PrintTuning();
    return exitCode_;
  }

 private:
  int Ended() {
    printer_.live().Hide();
    const auto polls = static_cast<unsigned long long>(replay_.Replay().Polls());
    PrintText(printer_.out(), "replay finished: %llu poll%s\n", polls, polls == 1 ? "" : "s");
    if (!printer_.shownAny()) {
      Error("the session holds no polled channel values");
      return kExitOperationFailed;
    }
    if (!opt_.exportFile.empty()) {
      const std::string text = TouchConfigText(replay_.Replay().State());
      if (!WriteFileAtomically(opt_.exportFile, text).written) {
        Error("cannot write " + opt_.exportFile);
        return kExitFileError;
      }
      PrintText(printer_.out(), "thresholds exported to %s\n", opt_.exportFile.c_str());
    }
    return kExitOk;
  }

  // On stderr, and the run's error for --json's outcome.
  void Error(const std::string& text) {
    PrintText(stderr, "nrflash-cli: %s\n", text.c_str());
    json_.NoteError(text);
  }

  void End(int code) {
    replay_.Stop();
    exitCode_ = code;
    loop_.Post([this] { loop_.Quit(); });
  }

  const TouchOptions& opt_;
  CliEventLoop& loop_;
  JsonEvents& json_;
  PollPrinter printer_;
  AsioTouchReplay replay_;
  InterruptNotifier interrupt_;
  std::optional<std::uint64_t> firstPoll_;
  int exitCode_ = kExitOperationFailed;
};

int RunReplay(const TouchOptions& opt, CliEventLoop& loop, JsonEvents& events) {
  TouchSessionFileLoad load = LoadTouchSessionFile(opt.replayFile);
  if (!load.Ok()) {
    if (load.line) {
      return events.Fail(kExitFileError, FormatText("%s is not a usable touch session (line %zu: %s)",
                                                    opt.replayFile.c_str(), load.line, load.error.c_str()));
    }
    return events.Fail(kExitFileError, "cannot read " + opt.replayFile + ": " + load.error);
  }
  ReplaySession session(opt, loop, std::move(load.events), events);
  if (!session.OpenCsv()) return events.Fail(kExitFileError, "cannot write " + opt.csvFile);
  events.Start();
  return session.Run();
}

// The run's last event: "ended" when it ended as asked. A stop by a signal
// says so rather than naming the disconnect's red lines.
int TouchOutcome(JsonEvents& events, int code) {
  const std::string why = code > 128 ? FormatText("stopped by signal %d", code - 128) : std::string();
  events.Outcome(code, code == kExitOk ? "ended" : OutcomeWordOf(code), Json::object(), why);
  return code;
}

int RunTouch(const TouchOptions& opt) {
  JsonEvents events(opt.json ? stdout : nullptr, "touch");
  if (!opt.port.empty()) events.AddStartFields(Json{{"port", opt.port}});
  if (!opt.replayFile.empty()) events.AddStartFields(Json{{"replay", opt.replayFile}});
  if (opt.seconds > 0) events.AddStartFields(Json{{"seconds", opt.seconds}});
  const bool replay = !opt.replayFile.empty();
  if (replay && (!opt.port.empty() || opt.simulate || !opt.thresholds.empty() || opt.applySuggested ||
                 !opt.recordFile.empty() || opt.seconds > 0)) {
    return events.Fail(kExitUsage,
                       "--replay plays a file; it takes no --port, --simulate, --seconds, --threshold, "
                       "--apply-suggested or --record");
  }
  if (!replay && opt.port.empty() == !opt.simulate) {
    return events.Fail(kExitUsage, "give either --port, --simulate or --replay");
  }
  if (opt.simulate && !kSimulationAvailable) return events.Fail(kExitUsage, kSimulationNeedsLinux);
  CliEventLoop loop;
  if (replay) return TouchOutcome(events, RunReplay(opt, loop, events));

  std::string port = opt.port;
#ifdef _WIN32
  const auto stopBoard = [] {};
#else
  std::unique_ptr<sim::PtyPeer> board;
  const auto stopBoard = [&] {
    if (board) board->Stop();
  };
  if (opt.simulate) {
    std::string error;
    sim::TouchSimOptions o;
    o.emulateWireTime = true;
    board = sim::PtyPeer::StartTouchBoard(o, &error);
    if (!board) return events.Fail(kExitPortError, "cannot start the simulated touch board: " + error);
    port = board->SlavePath();
    PrintText(opt.json ? stderr : stdout, "simulated touch board on %s\n", port.c_str());
  }
#endif

  TouchSession session(opt, loop, port, events);
  if (!session.OpenCsv()) {
    stopBoard();
    return events.Fail(kExitFileError, "cannot write " + opt.csvFile);
  }
  if (!session.StartRecording()) {
    stopBoard();
    return kExitFileError;
  }
  events.Start(Json{{"port", port}});
  const int code = session.Run();
  stopBoard();
  return TouchOutcome(events, code);
}

}  // namespace

void AddTouchCommand(CLI::App& app, int& exitCode) {
  auto opt = std::make_shared<TouchOptions>();
  CLI::App* cmd = app.add_subcommand("touch", "Monitor a touch debug board: live channel table, thresholds, export");
  cmd->add_option("--port,-p", opt->port, "serial port of the debug board: ttyUSB0, /dev/ttyUSB0, /dev/pts/5 ...")
      ->check(completion::OffersPorts());
  cmd->add_flag("--simulate", opt->simulate, "run a simulated touch board on a pseudo-terminal instead of --port");
  cmd->add_option("--seconds", opt->seconds, "poll for this many seconds after the target is connected (default: until Ctrl-C)")
      ->check(CLI::Range(0.1, 86400.0));
  cmd->add_option("--threshold", opt->thresholds, "set a threshold once connected, e.g. TP5=300 (repeatable)")
      ->allow_extra_args(false)
      ->check(CLI::Validator(
          [](std::string& value) {
            std::string why;
            return ParseThreshold(value, &why) ? std::string() : why;
          },
          "TPn=VALUE"));
  cmd->add_option("--export", opt->exportFile, "at the end, write the threshold fragment (Touchconfig.TXT) to FILE")
      ->check(completion::OffersFiles());
  cmd->add_option("--csv", opt->csvFile, "record every poll's values to FILE")
      ->check(completion::OffersFiles({"*.csv"}));
  cmd->add_flag("--json", opt->json, "one JSON object per event on stdout (start, log, poll, tuning; the last one is the outcome)");
  cmd->add_flag("--apply-suggested", opt->applySuggested,
                "at the end, write every touched channel's suggested threshold and check it in a later poll");
  cmd->add_option("--record", opt->recordFile, "record the session (bytes received, commands sent) to FILE")
      ->check(completion::OffersFiles());
  cmd->add_option("--replay", opt->replayFile, "play a recorded session FILE back instead of connecting to a board")
      ->check(completion::OffersFiles());
  cmd->add_option("--speed", opt->speed, "replay at N times real time; 0 plays as fast as it goes (default 1)")
      ->check(CLI::Range(0.0, 10000.0));
  cmd->callback([opt, &exitCode] { exitCode = RunTouch(*opt); });
}

}  // namespace nrflash::cli
