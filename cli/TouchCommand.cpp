// nrflash-cli touch: the window's touch debug mode from a terminal. Connects
// to the debug board and its target as the touch panel does, shows every
// poll, writes the thresholds asked for once the board has named its
// channels and checks them in a later poll, exports the threshold fragment
// and disconnects cleanly after --seconds or on Ctrl-C.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <unistd.h>

#include "cli/CliNotifier.h"
#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "cli/InterruptNotifier.h"
#include "cli/TerminalLog.h"
#include "cli/TouchView.h"
#include "sim/PtyPeer.h"
#include "touch/QtTouchHost.h"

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

// A table that the terminal view reads from the touch state instead.
struct NoTable : TouchTable {
  void SetCellText(int, int, std::string_view) override {}
  void SetCellColour(int, int, std::uint32_t) override {}
  void SetCellEditable(int, int) override {}
  void Repaint() override {}
};

// A threshold the user asked for, from the write to the board's answer.
struct ThresholdRequest {
  int tp;
  std::int32_t value;
  bool sent = false;
  std::uint32_t frames85AtSend = 0;  // threshold frames seen when it was sent
  int pollsSinceSend = 0;
  bool confirmed = false;
};

constexpr int kPollsToConfirm = 10;

class TouchSession : public QObject {
 public:
  TouchSession(const TouchOptions& opt, QCoreApplication& app, const std::string& port)
      : opt_(opt),
        app_(app),
        out_(opt.json ? stderr : stdout),
        terminal_(isatty(fileno(stdout)) == 1 && !opt.json),
        log_(out_),
        live_(stdout, terminal_),
        liveLog_(log_, live_),
        link_(notifier_),
        host_(link_, liveLog_, notifier_, table_) {
    host_.setPortName(QString::fromStdString(port));
    if (!opt.exportFile.empty()) host_.setExportPath(QString::fromStdString(opt.exportFile));
    for (const std::string& t : opt.thresholds) {
      const auto parsed = *ParseThreshold(t);
      requests_.push_back({parsed.first, parsed.second});
    }
    QObject::connect(&host_, &QtTouchHost::panelStateChanged, this, [this](TouchPanelState s) { OnPanel(s); });
    QObject::connect(&host_, &QtTouchHost::polled, this, [this] { OnPoll(); });
    QObject::connect(&host_, &QtTouchHost::exported, this, [this](bool written) { exportWritten_ = written; });
    QObject::connect(&host_, &QtTouchHost::linkLost, this, [this] { linkFailed_ = true; });
    QObject::connect(&interrupt_, &InterruptNotifier::interrupted, this, [this] { Finish(kExitCancelled, true); });
    // A connection attempt that stalls ends the command.
    watch_.setInterval(50);
    QObject::connect(&watch_, &QTimer::timeout, this, [this] {
      if (!connected_ && !finishing_ && link_.PortOpen() && !engine().AwaitingAnswer()) Finish(kExitOperationFailed, false);
    });
  }

  bool OpenCsv() {
    if (opt_.csvFile.empty()) return true;
    csv_.open(opt_.csvFile, std::ios::trunc);
    if (!csv_) return false;
    csv_ << kTouchCsvHeader << '\n';
    return true;
  }

  int Run() {
    watch_.start();
    QMetaObject::invokeMethod(this, [this] { engine().ConnectClicked(); }, Qt::QueuedConnection);
    app_.exec();
    return exitCode_;
  }

 private:
  TouchEngine& engine() { return host_.engine(); }

  // A message printed above the live table.
  template <typename... Args>
  void Say(std::FILE* to, const char* format, Args... args) {
    live_.Hide();
    std::fprintf(to, format, args...);
    std::fflush(to);
    live_.Show();
  }

  void OnPanel(TouchPanelState s) {
    switch (s) {
      case TouchPanelState::OpenFailed:
        Quit(kExitPortError);
        break;
      case TouchPanelState::Running:
        connected_ = true;
        since_.start();
        if (opt_.seconds > 0)
          QTimer::singleShot(static_cast<int>(opt_.seconds * 1000), this, [this] { Finish(kExitOk, true); });
        break;
      case TouchPanelState::Idle:
        if (linkFailed_) {
          Quit(kExitPortError);  // the line went away under the session
        } else if (finishing_) {
          Quit(exitCode_);
        } else if (connected_) {
          Quit(kExitPortError);  // the session ended on its own: the link is gone
        } else {
          Quit(kExitOperationFailed);  // the target was not reached
        }
        break;
      default:
        break;
    }
  }

  void OnPoll() {
    const TouchState& s = engine().State();
    // Nothing to show before the board named its channels, or when nothing
    // came since the last poll.
    if (s.framesOfType[kTouchChannelList - kTouchFirstType] == 0 || s.framesApplied == shownFrames_) return;
    shownFrames_ = s.framesApplied;
    const TouchSnapshot snap = SnapshotOf(s, since_.isValid() ? since_.elapsed() / 1000.0 : 0);
    if (opt_.json) {
      std::printf("%s\n", TouchJsonLine(snap).c_str());
      std::fflush(stdout);
    } else if (terminal_) {
      live_.Update(TouchTableLines(snap, WantsColour(stdout)));
    } else {
      std::printf("%s\n", TouchPlainLine(snap).c_str());
      std::fflush(stdout);
    }
    if (csv_.is_open()) {
      for (const std::string& row : TouchCsvRows(snap)) csv_ << row << '\n';
      csv_.flush();
    }
    SendAndConfirmThresholds();
  }

  void SendAndConfirmThresholds() {
    const TouchState& s = engine().State();
    const std::uint32_t frames85 = s.framesOfType[kTouchThresholds - kTouchFirstType];
    for (ThresholdRequest& r : requests_) {
      if (r.confirmed) continue;
      if (!r.sent) {
        if (s.SlotOf(r.tp) < 0) {
          Say(stderr, "nrflash-cli: TP%d is not an active channel of the board\n", r.tp);
          Finish(kExitOperationFailed, true);
          return;
        }
        engine().WriteTouchThreshold(r.tp, r.value);
        r.sent = true;
        r.frames85AtSend = frames85;
        continue;
      }
      ++r.pollsSinceSend;
      // The first answer after the write may have left the board before it.
      if (r.pollsSinceSend >= 2 && frames85 > r.frames85AtSend) {
        if (s.TouchThreshold[static_cast<std::size_t>(r.tp)] != r.value) {
          Say(stderr, "nrflash-cli: the board reports TP%d's threshold as %d, not %d\n", r.tp,
              s.TouchThreshold[static_cast<std::size_t>(r.tp)], r.value);
          Finish(kExitOperationFailed, true);
          return;
        }
        r.confirmed = true;
        Say(out_, "TP%d threshold %d confirmed by the board\n", r.tp, r.value);
      } else if (r.pollsSinceSend > kPollsToConfirm) {
        Say(stderr, "nrflash-cli: the board did not report TP%d's threshold\n", r.tp);
        Finish(kExitOperationFailed, true);
        return;
      }
    }
    if (endAtConfirmation_ && AllConfirmed()) Finish(kExitOk, true);
  }

  bool AllConfirmed() const {
    for (const ThresholdRequest& r : requests_)
      if (!r.confirmed) return false;
    return true;
  }

  // Ends the session: exports when asked to, then disconnects; the command
  // ends once the link is closed.
  void Finish(int code, bool mayExport) {
    if (finishing_) return;
    if (code == kExitOk && !AllConfirmed() && !endAtConfirmation_) {
      // The poll that confirms them ends the command; a board that never
      // does fails it.
      endAtConfirmation_ = true;
      QTimer::singleShot(kPollsToConfirm * 100 + 500, this, [this] {
        if (finishing_) return;
        Say(stderr, "nrflash-cli: the board did not confirm every threshold\n");
        Finish(kExitOperationFailed, true);
      });
      return;
    }
    finishing_ = true;
    exitCode_ = code;
    if (exitCode_ == kExitOk && shownFrames_ == 0) {
      Say(stderr, "nrflash-cli: the board answered no poll\n");
      exitCode_ = kExitOperationFailed;
    }
    if (mayExport && connected_ && !opt_.exportFile.empty()) {
      engine().ExportTouchConfig();  // the log says where it went, or why not
      if (!exportWritten_ && exitCode_ == kExitOk) exitCode_ = kExitFileError;
    }
    if (link_.PortOpen()) {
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
    QTimer::singleShot(50, &app_, &QCoreApplication::quit);
  }

  const TouchOptions& opt_;
  QCoreApplication& app_;
  std::FILE* out_;
  bool terminal_;
  TerminalLog log_;
  LiveTable live_;
  LiveTableLog liveLog_;
  CliNotifier notifier_;
  CSerialPort link_;
  NoTable table_;
  QtTouchHost host_;
  InterruptNotifier interrupt_;
  QTimer watch_;
  QElapsedTimer since_;
  std::ofstream csv_;
  std::vector<ThresholdRequest> requests_;
  std::uint32_t shownFrames_ = 0;
  bool exportWritten_ = false;
  bool connected_ = false;
  bool linkFailed_ = false;
  bool finishing_ = false;
  bool quitting_ = false;
  bool endAtConfirmation_ = false;
  int exitCode_ = kExitOperationFailed;
};

int RunTouch(const TouchOptions& opt) {
  if (opt.port.empty() == !opt.simulate) {
    std::fprintf(stderr, "nrflash-cli: give either --port or --simulate\n");
    return kExitUsage;
  }
  int argc = 1;
  char name[] = "nrflash-cli";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);

  std::unique_ptr<sim::PtyPeer> board;
  std::string port = opt.port;
  if (opt.simulate) {
    std::string error;
    sim::TouchSimOptions o;
    o.emulateWireTime = true;
    board = sim::PtyPeer::StartTouchBoard(o, &error);
    if (!board) {
      std::fprintf(stderr, "nrflash-cli: cannot start the simulated touch board: %s\n", error.c_str());
      return kExitPortError;
    }
    port = board->SlavePath();
    std::fprintf(opt.json ? stderr : stdout, "simulated touch board on %s\n", port.c_str());
  }

  TouchSession session(opt, app, port);
  if (!session.OpenCsv()) {
    std::fprintf(stderr, "nrflash-cli: cannot write %s\n", opt.csvFile.c_str());
    return kExitFileError;
  }
  const int code = session.Run();
  if (board) board->Stop();
  return code;
}

}  // namespace

void AddTouchCommand(CLI::App& app, int& exitCode) {
  auto opt = std::make_shared<TouchOptions>();
  CLI::App* cmd = app.add_subcommand("touch", "Monitor a touch debug board: live channel table, thresholds, export");
  cmd->add_option("--port,-p", opt->port, "serial port of the debug board: ttyUSB0, /dev/ttyUSB0, /dev/pts/5 ...");
  cmd->add_flag("--simulate", opt->simulate, "run a simulated touch board on a pseudo-terminal instead of --port");
  cmd->add_option("--seconds", opt->seconds, "poll for this many seconds after the target is connected (default: until Ctrl-C)")
      ->check(CLI::Range(0.1, 86400.0));
  cmd->add_option("--threshold", opt->thresholds, "set a threshold once connected, e.g. TP5=300 (repeatable)")
      ->check(CLI::Validator(
          [](std::string& value) {
            std::string why;
            return ParseThreshold(value, &why) ? std::string() : why;
          },
          "TPn=VALUE"));
  cmd->add_option("--export", opt->exportFile, "at the end, write the threshold fragment (Touchconfig.TXT) to FILE");
  cmd->add_option("--csv", opt->csvFile, "record every poll's values to FILE");
  cmd->add_flag("--json", opt->json, "print one JSON object per poll (log lines go to stderr)");
  cmd->callback([opt, &exitCode] { exitCode = RunTouch(*opt); });
}

}  // namespace nrflash::cli
