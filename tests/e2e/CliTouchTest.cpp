// SPDX-License-Identifier: MIT
// nrflash-cli touch against the simulated touch board over real
// pseudo-terminals: live values, thresholds, export, CSV, JSON, and the ways
// a board can fail.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "sim/PtyPeer.h"
#include "sim/TouchBoardPeer.h"
#include "tests/support/EventLines.h"
#include "tests/support/Subprocess.h"

namespace nrflash {
namespace {

using test::ProcessResult;
using test::RunProcess;

// Runs the built command-line program as a child process and judges it by its exit code, its
// output, the files it leaves and, where a test starts its own board, the thresholds that board
// holds afterwards. Tests go through Cli(), which puts the binary and the subcommand before their
// arguments. The board is either the program's own (--simulate) or a PtyPeer whose slave path goes
// to --port; the peer is the other end of that line, so it has to stay alive until the run is
// over. JSON output is parsed by EventLines and narrowed to one kind by EventsOf.
const std::string kCli = NRFLASH_CLI_PATH;

// whileRunning receives the child's pid and output while the child still runs, so a test can act
// at a known point of the session, as the stop-signal test does.
ProcessResult Cli(const std::vector<std::string>& args, int timeoutSec = 60,
                  std::function<void(pid_t, const std::string&)> whileRunning = nullptr) {
  std::vector<std::string> all{kCli, "touch"};
  all.insert(all.end(), args.begin(), args.end());
  return RunProcess(all, timeoutSec, std::move(whileRunning));
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Binary mode keeps the \r\n line ends of an export comparable. A file that cannot be opened gives
// an empty string, so it shows up as a failed comparison in the caller.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A final newline adds no empty entry: "a\nb\n" gives two lines. Only the \n is removed; a \r
// before it stays.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) out.push_back(line);
  return out;
}

class CliTouch : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid keeps test processes running at the same time apart, the test's name keeps the tests
    // within one process apart.
    dir_ = std::filesystem::temp_directory_path() /
           ("nrflash-touch-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  static std::unique_ptr<sim::PtyPeer> Board(const std::function<void(sim::TouchSimOptions&)>& set = nullptr) {
    sim::TouchSimOptions o;
    o.emulateWireTime = true;
    // Runs after the wire time default is set, so a case can switch that off again.
    if (set) set(o);
    return sim::PtyPeer::StartTouchBoard(o);
  }

  std::filesystem::path dir_;
};

// A whole session: live values, TP5 set to 300, export and CSV.
TEST_F(CliTouch, SimulatedBoardWithThresholdExportAndCsv) {
  const auto exported = dir_ / "t.txt";
  const auto csv = dir_ / "t.csv";
  ProcessResult r = Cli({"--simulate", "--seconds", "3", "--threshold", "TP5=300", "--export", exported.string(),
                         "--csv", csv.string()});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(Has(r.out, "-->已连接目标芯片,正在读取数据...")) << r.out;
  EXPECT_TRUE(Has(r.out, "TP5 threshold 300 confirmed by the board")) << r.out;
  EXPECT_TRUE(Has(r.out, "-->连接已断开,串口关闭!")) << r.out;
  // Piped: one line per poll, about ten a second.
  int polls = 0;
  // Both marks must be on the same line, so log lines about a single TP are not counted as polls.
  for (const std::string& line : Lines(r.out))
    if (Has(line, " TP0") && Has(line, " TP_REF=")) ++polls;
  // About 30 polls fit into 3 seconds; asking for half leaves room for the connect and a slow
  // machine.
  EXPECT_GE(polls, 15) << r.out;

  const std::string text = ReadText(exported);
  EXPECT_TRUE(text.starts_with("  #define KEY_SEQ       \\\r\n  {TS_CH0 ,  60 },      \\\r\n")) << text;
  // The new value in the table shows that the export holds the thresholds of this run, not those
  // the board started with.
  EXPECT_TRUE(Has(text, "  {TS_CH5 , 300 },      \\\r\n")) << text;
  // Nothing may follow the row of channel 15, and that last row keeps its continuation backslash
  // and CRLF.
  EXPECT_TRUE(text.ends_with("  {TS_CH15, 100 },      \\\r\n")) << text;

  const std::vector<std::string> rows = Lines(ReadText(csv));
  // A row holds one channel of one poll, so a few polls' worth of channels passes 100. It is an
  // ASSERT because rows[0] is read next.
  ASSERT_GT(rows.size(), 100u);
  EXPECT_EQ(rows[0], "time,tp,base,current,difference,threshold,touched");
  bool tp5At300 = false, touched = false;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    int tp = 0, base = 0, current = 0, difference = 0, threshold = 0, t = 0;
    double time = 0;
    // Seven conversions mean that every column was there and numeric; with fewer, the checks below
    // would compare the zeros set above.
    ASSERT_EQ(std::sscanf(rows[i].c_str(), "%lf,%d,%d,%d,%d,%d,%d", &time, &tp, &base, &current, &difference,
                          &threshold, &t),
              7)
        << rows[i];
    EXPECT_EQ(difference, base - current) << rows[i];
    // One matching row is enough: rows from before the write was confirmed may still carry the old
    // threshold.
    tp5At300 = tp5At300 || (tp == 5 && threshold == 300);
    touched = touched || t == 1;
  }
  EXPECT_TRUE(tp5At300);
  EXPECT_TRUE(touched);  // the scripted touches show
}

TEST_F(CliTouch, JsonObjectPerPollAndThresholdsOnARealPort) {
  // With gaps between the channels, position and TP number differ: index 1 is TP5 and index 2 is
  // TP12, so mixing them up fails below.
  auto board = Board([](auto& o) { o.channels = {0, 5, 12}; });
  // Covers two more spellings of a channel, lower case "tp12" and the bare number "0".
  ProcessResult r = Cli({"--port", board->SlavePath(), "--seconds", "1", "--json", "--threshold", "tp12=250",
                         "--threshold", "0=7"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<test::Event> events = test::EventLines(r.out);
  // A start, at least one poll, the tuning and the outcome make four; this also guards the access
  // to the last but one event.
  ASSERT_GE(events.size(), 4u) << r.out;
  EXPECT_EQ(events.front()["event"], "start");
  EXPECT_EQ(events.front()["port"], board->SlavePath());
  // The run's signal and noise figures come just before the outcome.
  const test::Event& tuning = events[events.size() - 2];
  ASSERT_EQ(tuning["event"], "tuning") << r.out;
  EXPECT_EQ(tuning["channels"][0]["tp"], 0);
  EXPECT_EQ(tuning["channels"][0]["threshold"], 7);
  EXPECT_EQ(events.back()["event"], "outcome");
  EXPECT_EQ(events.back()["outcome"], "ended");
  EXPECT_EQ(events.back()["exit_code"], 0);
  const std::vector<test::Event> polls = test::EventsOf(events, "poll");
  ASSERT_FALSE(polls.empty()) << r.out;
  for (const test::Event& poll : polls) {
    // The reference has its own "ref" object and does not count among the three channels.
    ASSERT_EQ(poll["channels"].size(), 3u) << poll.dump();
    EXPECT_EQ(poll["channels"][1]["tp"], 5) << poll.dump();
    EXPECT_TRUE(poll["seconds"].is_number()) << poll.dump();
    EXPECT_TRUE(poll["ref"].contains("difference")) << poll.dump();
  }
  // The last poll is taken because earlier ones may have been read before the threshold was
  // written.
  EXPECT_EQ(polls.back()["channels"][2]["tp"], 12);
  EXPECT_EQ(polls.back()["channels"][2]["threshold"], 250);
  // The log lines are events too; stdout carries nothing else.
  const std::vector<test::Event> logs = test::EventsOf(events, "log");
  EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [](const test::Event& e) {
    return e["message"] == "-->已连接目标芯片,正在读取数据...";
  })) << r.out;
  const std::vector<std::int32_t> t =
      board->Inspect([](const sim::SimPeer& p) { return dynamic_cast<const sim::TouchBoardPeer&>(p).Thresholds(); });
  // In the order of the channels: TP0 and TP12 as asked for, while TP5 keeps the 70 it started
  // with.
  EXPECT_EQ(t, (std::vector<std::int32_t>{7, 70, 250}));
  // Every byte crossed at the rate the board listened at.
  EXPECT_EQ(board->Counters().garbledIn, 0u);
  // The program has exited by now, so its disconnect must have reached the board.
  EXPECT_FALSE(board->Inspect(
      [](const sim::SimPeer& p) { return dynamic_cast<const sim::TouchBoardPeer&>(p).TargetConnected(); }));
}

// Every poll's values, without its times.
std::vector<std::string> PollsWithoutTime(const std::string& out) {
  // Channels and reference are joined as JSON text, so one comparison of strings covers every
  // field in them.
  std::vector<std::string> polls;
  for (const test::Event& e : test::EventsOf(test::EventLines(out), "poll"))
    polls.push_back(e["channels"].dump() + e["ref"].dump());
  return polls;
}

// The tuning figures of a run.
std::string TuningOf(const std::string& out) {
  // Gives an empty string when there is no tuning event. Two such runs would compare equal, so the
  // caller first checks that the live one is not empty.
  const std::vector<test::Event> tuning = test::EventsOf(test::EventLines(out), "tuning");
  return tuning.empty() ? std::string() : tuning.back()["channels"].dump();
}

// Suggested thresholds reach the board, each confirmation told (TP5 twice:
// the value asked for, then its suggestion); the recorded session replays to
// the same polls and figures, also from a board that answers at once; a bad
// file is refused with its line.
TEST_F(CliTouch, ApplySuggestedRecordAndReplay) {
  struct Case {
    const char* what;
    std::function<void(sim::TouchSimOptions&)> set;
  };
  const Case cases[] = {
      {"a board on a line with wire time", [](sim::TouchSimOptions& o) { o.channels = {0, 5, 12}; }},
      {"a board that answers at once",
       [](sim::TouchSimOptions& o) {
         o.channels = {0, 5, 12};
         // Undoes the wire time that Board() switches on before it calls this.
         o.emulateWireTime = false;
         o.pollWorkUs = 0;
       }},
  };
  for (const Case& c : cases) {
    auto board = Board(c.set);
    const auto session = dir_ / "session.txt";
    const auto exported = dir_ / "t.txt";
    ProcessResult live = Cli({"--port", board->SlavePath(), "--seconds", "3", "--json", "--threshold", "TP5=100",
                              "--apply-suggested", "--record", session.string(), "--export", exported.string()});
    ASSERT_EQ(live.exitCode, 0) << c.what << "\n" << live.out << live.err;
    // Every key was touched once: each has a suggestion, written and confirmed.
    const std::size_t at = live.err.find("applying suggested thresholds: TP0=");
    ASSERT_NE(at, std::string::npos) << c.what << "\n" << live.err;
    int s0 = 0, s5 = 0, s12 = 0;
    // The literal text in the format also fixes the order of the channels. The suggestions are
    // read from the message, not hard-coded, and everything below is compared with them.
    ASSERT_EQ(std::sscanf(live.err.c_str() + at, "applying suggested thresholds: TP0=%d TP5=%d TP12=%d", &s0, &s5, &s12), 3)
        << live.err;
    const std::vector<std::int32_t> t =
        board->Inspect([](const sim::SimPeer& p) { return dynamic_cast<const sim::TouchBoardPeer&>(p).Thresholds(); });
    // For TP5 this also shows that the suggestion replaced the 100 written first.
    EXPECT_EQ(t, (std::vector<std::int32_t>{s0, s5, s12})) << c.what;
    EXPECT_TRUE(Has(live.err, "TP5 threshold 100 confirmed by the board")) << live.err;
    EXPECT_TRUE(Has(live.err, "TP5 threshold " + std::to_string(s5) + " confirmed by the board")) << live.err;
    EXPECT_TRUE(Has(live.err, "TP12 threshold " + std::to_string(s12) + " confirmed by the board")) << live.err;
    EXPECT_FALSE(Has(live.err, "not confirmed")) << live.err;
    char line5[32];
    // Padded to three places like the exported table, so 85 is searched for as " 85". Finding it
    // proves that the export came after the suggestions were applied.
    std::snprintf(line5, sizeof line5, "  {TS_CH5 , %3d },", s5);
    EXPECT_TRUE(Has(ReadText(exported), line5)) << ReadText(exported);
    ASSERT_TRUE(ReadText(session).starts_with("nrflash-touch-session 1\n"));

    // No port is given, so the polls have to come from the recorded file alone.
    ProcessResult replay = Cli({"--replay", session.string(), "--speed", "0", "--json"});
    ASSERT_EQ(replay.exitCode, 0) << replay.out << replay.err;
    const std::vector<std::string> livePolls = PollsWithoutTime(live.out), replayPolls = PollsWithoutTime(replay.out);
    // Keeps the next check from passing on two empty lists.
    EXPECT_GT(livePolls.size(), 20u) << c.what;
    EXPECT_EQ(replayPolls, livePolls) << c.what;
    // ... at the same seconds since the target connected, as the CSV shows them.
    const auto secondsOf = [](const std::string& out) {
      std::vector<double> seconds;
      for (const test::Event& e : test::EventsOf(test::EventLines(out), "poll")) seconds.push_back(e["seconds"].get<double>());
      return seconds;
    };
    const std::vector<double> liveSeconds = secondsOf(live.out), replaySeconds = secondsOf(replay.out);
    ASSERT_EQ(replaySeconds.size(), liveSeconds.size()) << c.what;
    // At about ten polls a second 0.05 s is half the gap between two, so times shifted by a whole
    // poll fail.
    for (std::size_t i = 0; i < liveSeconds.size(); ++i)
      EXPECT_NEAR(replaySeconds[i], liveSeconds[i], 0.05) << c.what << ", poll " << i;
    EXPECT_FALSE(TuningOf(live.out).empty()) << c.what;
    EXPECT_EQ(TuningOf(replay.out), TuningOf(live.out)) << c.what;
  }

  const auto session = dir_ / "session.txt";
  std::ofstream(dir_ / "bad.txt") << "nrflash-touch-session 1\n12 rx AA02\n11 rx 80\n";
  ProcessResult bad = Cli({"--replay", (dir_ / "bad.txt").string()});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_TRUE(Has(bad.err, "is not a usable touch session (line 3: time goes backwards)")) << bad.err;
  EXPECT_EQ(Cli({"--replay", (dir_ / "missing.txt").string()}).exitCode, 2);
  // The session left by the last case is usable, so the 64 comes from combining --replay with
  // --simulate and not from the file.
  EXPECT_EQ(Cli({"--replay", session.string(), "--simulate"}).exitCode, 64);
}

// Exit code 1 stands for a board or target that does not do what was asked, 3 for a connection
// that is lost. Each case gets a fresh board, so no state carries over.
TEST_F(CliTouch, BoardsThatFail) {
  struct Case {
    const char* what;
    std::function<void(sim::TouchSimOptions&)> set;
    std::vector<std::string> extra;
    int exitCode;
    std::string line;  // in stdout or stderr
  };
  const Case cases[] = {
      {"silent board", [](auto& o) { o.silent = true; }, {}, 1, "-->调试板无应答，请检查连接后断开重试！"},
      {"target refused", [](auto& o) { o.refuseTarget = true; }, {}, 1,
       "-->无法连接目标芯片，请检查硬件连接或应用软件设置！"},
      {"hang-up at the connect",
       [](auto& o) { o.hangUp = sim::TouchHangUpPoint{sim::TouchHangUpPoint::Step::Connect, 0}; }, {}, 3,
       "-->连接已断开,串口关闭!"},
      {"hang-up while polling", [](auto& o) { o.hangUp = sim::TouchHangUpPoint{sim::TouchHangUpPoint::Step::Poll, 4}; },
       {}, 3, "-->连接已断开,串口关闭!"},
      {"threshold for a channel the board lacks", [](auto& o) { o.channels = {0, 5}; }, {"--threshold", "TP7=50"}, 1,
       "TP7 is not an active channel of the board"},
      {"board that keeps its thresholds",
       [](auto& o) {
         o.channels = {0, 5};
         o.ignoreThresholdWrites = true;
       },
       {"--threshold", "TP5=300"}, 1, "nrflash-cli: TP5 threshold 300 not confirmed: after 3 tries the board still reports 70"},
      {"board that keeps its thresholds and leaves the channel out of its report",
       [](auto& o) {
         o.channels = {0, 5};
         o.ignoreThresholdWrites = true;
         // The program then has no value to quote, so the message must differ from the "still
         // reports 70" of the case before.
         o.unreportedThresholds = {5};
       },
       {"--threshold", "TP5=300"}, 1,
       "nrflash-cli: TP5 threshold 300 not confirmed: after 3 tries the board's reports still leave TP5 out"},
  };
  for (const Case& c : cases) {
    auto board = Board(c.set);
    std::vector<std::string> args{"--port", board->SlavePath(), "--seconds", "1"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    ProcessResult r = Cli(args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.what << "\n" << r.out << r.err;
    EXPECT_TRUE(Has(r.out + r.err, c.line)) << c.what << "\n" << r.out << r.err;
    // The "not confirmed: after 3 tries" messages do not contain this text, so the check holds for
    // them too.
    EXPECT_FALSE(Has(r.out + r.err, "confirmed by the board")) << c.what << "\n" << r.out << r.err;
  }
}

// A port that never opens ends with 3, the same code as a board that hangs up later.
TEST_F(CliTouch, PortThatCannotBeOpened) {
  ProcessResult r = Cli({"--port", (dir_ / "no-such-port").string(), "--seconds", "1"});
  EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
  EXPECT_TRUE(Has(r.err, "串口打开失败")) << r.err;
}

TEST_F(CliTouch, ExportThatCannotBeWritten) {
  // The directory "missing" is never created, so only the export fails while the session itself
  // runs normally. The code is 2, as for a session file that cannot be used.
  ProcessResult r = Cli({"--simulate", "--seconds", "0.5", "--export", (dir_ / "missing" / "t.txt").string()});
  EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
  EXPECT_TRUE(Has(r.out, "-->灵敏度配置参数导出失败：")) << r.out;
  EXPECT_TRUE(Has(r.out, "-->连接已断开,串口关闭!")) << r.out;  // still disconnects cleanly
}

// Ctrl-C, SIGTERM and SIGHUP (a closed terminal) all disconnect cleanly and
// exit with 128 + the signal's number.
TEST_F(CliTouch, StopSignalsDisconnectCleanly) {
  const std::pair<int, int> cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
  for (const auto& [signal, exitCode] : cases) {
    auto board = Board();
    bool sent = false;
    // Without --seconds the signal has to end the run; 60 is the time limit if it does not. The
    // init-capture gives the lambda a plain variable, since C++17 does not allow capturing a
    // structured binding by name.
    ProcessResult r = Cli({"--port", board->SlavePath()}, 60, [&, signal = signal](pid_t pid, const std::string& out) {
      // A TP_REF value in the output means that polling has begun, so the signal meets an open
      // connection. The flag limits it to one signal, although the callback can see the same text
      // again.
      if (!sent && Has(out, " TP_REF=")) {
        kill(pid, signal);
        sent = true;
      }
    });
    EXPECT_EQ(r.exitCode, exitCode) << "signal " << signal << "\n" << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "-->正在退出连接...")) << r.out;
    EXPECT_TRUE(Has(r.out, "-->连接已断开,串口关闭!")) << r.out;
  }
}

// One mistake per command line: no board chosen, a channel number out of range, a threshold out of
// range, two boards chosen at once. 64 is EX_USAGE from sysexits.h. TP7 on a board without it
// gives 1 instead, as only the board can tell.
TEST_F(CliTouch, Usage) {
  EXPECT_EQ(Cli({"--seconds", "1"}).exitCode, 64);
  EXPECT_EQ(Cli({"--simulate", "--threshold", "TP24=1"}).exitCode, 64);
  EXPECT_EQ(Cli({"--simulate", "--threshold", "TP5=70000"}).exitCode, 64);
  EXPECT_EQ(Cli({"--simulate", "--port", "/dev/null"}).exitCode, 64);
}

}  // namespace
}  // namespace nrflash
