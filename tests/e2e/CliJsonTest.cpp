// SPDX-License-Identifier: MIT
// --json across the commands: every run, the ones that work and the ones
// that fail before their work begins, writes only event objects on stdout,
// a "start" first and an "outcome" last that carries the process's exit
// code; every time has one format, and progress moves forward within its
// phase.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/EventLines.h"
#include "tests/support/Subprocess.h"

namespace nrflash {
namespace {

using test::Event;
using test::ProcessResult;

// Runs the command-line program as a child process and judges it by its exit code, its stderr and
// the events on its stdout. Cli() starts a run, CheckStream() checks the frame that a --json run
// has and hands back the parsed events, and CheckProgress() reduces those events to a list of
// phases that the command table is compared with. The interrupt test calls RunProcess() itself,
// because it has to watch the output while the child runs. The time zone test changes the
// environment of the test process and must put it back for the tests that follow.
const std::string kCli = NRFLASH_CLI_PATH;
const std::string kHex = std::string(NRFLASH_SOURCE_DIR) + "/examples/blink/blink.hex";
// Used with regex_match, so the whole text must fit: "T03:04:05.678+08:00" after the day passes,
// while a "Z" in place of the offset or a time without milliseconds fails.
const std::regex kTime(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}[+-]\d{2}:\d{2})");

// Gives each test an empty scratch folder. No test puts a file in it, which is why a path made by
// Path() can stand for a missing file, port, folder or socket.
class CliJson : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's folder.
    // Tests within one process reuse the name, which works because TearDown() removes the folder
    // each time.
    dir_ = std::filesystem::temp_directory_path() / ("nrflash-json-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

// Takes the arguments by value, so putting the program's path in front leaves the caller's list
// alone.
ProcessResult Cli(std::vector<std::string> args) {
  args.insert(args.begin(), kCli);
  return test::RunProcess(args, 120);
}

// The checks every --json run passes; returns its events.
std::vector<Event> CheckStream(const std::string& what, const ProcessResult& r) {
  EXPECT_FALSE(r.timedOut) << what;
  const std::vector<Event> events = test::EventLines(r.out);
  // front() and back() below need events to look at. The early return can hand back an empty list,
  // so a caller must check for that before it calls back().
  if (events.size() < 2) {
    ADD_FAILURE() << what << ": fewer than two events\n" << r.out << r.err;
    return events;
  }
  EXPECT_EQ(events.front()["event"], "start") << what << "\n" << r.out;
  EXPECT_TRUE(events.front()["command"].is_string()) << what;
  EXPECT_TRUE(events.front()["version"].is_string()) << what;
  const Event& outcome = events.back();
  EXPECT_EQ(outcome["event"], "outcome") << what << "\n" << r.out;
  EXPECT_EQ(outcome["command"], events.front()["command"]) << what;
  // Compared with the code the process really ended with, so an event that reports success for a
  // failed run is caught.
  EXPECT_EQ(outcome["exit_code"], r.exitCode) << what << "\n" << r.out;
  EXPECT_TRUE(outcome["outcome"].is_string()) << what;
  if (r.exitCode == 0) {
    EXPECT_FALSE(outcome.contains("error")) << what << ": " << outcome.dump();
  } else {
    // The type test comes first because get<std::string>() throws on a value that is not a string.
    // Together with the branch above, "error" is absent on exit code 0 and a non-empty text on
    // other codes.
    EXPECT_TRUE(outcome["error"].is_string() && !outcome["error"].get<std::string>().empty())
        << what << ": " << outcome.dump();
  }
  // Looking at the first and last event alone would let a second "start" or "outcome" in the
  // middle pass, so both are counted over the whole stream.
  int starts = 0, outcomes = 0;
  std::string lastTime;
  for (const Event& e : events) {
    starts += e["event"] == "start";
    outcomes += e["event"] == "outcome";
    // An event without a time yields the empty text, which fails the pattern and is reported with
    // its event.
    const std::string time = e.value("time", "");
    EXPECT_TRUE(std::regex_match(time, kTime)) << what << ": " << e.dump();
    // One clock and one offset: the text sorts as the time does.
    EXPECT_GE(time, lastTime) << what << ": " << e.dump();
    // lastTime is empty before the first event, so the first comparison holds. Equal times pass as
    // well, since two events can fall within one millisecond.
    lastTime = time;
  }
  EXPECT_EQ(starts, 1) << what;
  EXPECT_EQ(outcomes, 1) << what;
  return events;
}

// The phases in the order they came; within a phase "done" only grows, up
// to a constant "total", and "percent" follows them. A station port's
// (events with "port") begin again with each chip.
std::vector<std::string> CheckProgress(const std::string& what, const std::vector<Event>& events) {
  // A name is added when it differs from the one before it, so a station run over two chips gives
  // loader, image, loader, image.
  std::vector<std::string> phases;
  long long done = -1, total = -1;
  for (const Event& e : events) {
    if (e["event"] != "progress") continue;
    const std::string phase = e.value("phase", "");
    EXPECT_FALSE(phase.empty()) << what << ": " << e.dump();
    // The default of -1 makes a missing number fail the range checks below. Its type matters too:
    // value() converts to the type of the default, here long long.
    const long long d = e.value("done", -1LL), t = e.value("total", -1LL);
    EXPECT_GE(d, 0) << what << ": " << e.dump();
    EXPECT_GE(t, 1) << what << ": " << e.dump();
    EXPECT_LE(d, t) << what << ": " << e.dump();
    // Integer division rounds down: 1 of 3 must be reported as 33, and 100 appears only when done
    // equals total. The test of t avoids a division by zero, because a failed EXPECT_GE does not
    // stop the function.
    EXPECT_EQ(e.value("percent", -1LL), t > 0 ? d * 100 / t : -1) << what << ": " << e.dump();
    if (phases.empty() || phases.back() != phase) {
      // Without a port, loader, image, loader is an error, as a finished phase must not return.
      // With a port the same order is allowed.
      if (!e.contains("port")) {
        EXPECT_EQ(std::count(phases.begin(), phases.end(), phase), 0) << what << ": phase " << phase << " again";
      }
      phases.push_back(phase);
    } else {
      EXPECT_EQ(t, total) << what << ": " << e.dump();
      // Strictly greater, so reporting the same position twice within a phase fails.
      EXPECT_GT(d, done) << what << ": " << e.dump();
    }
    // Stored for a new phase too, so its first event becomes the baseline and is not compared with
    // the end of the phase before.
    done = d;
    total = t;
  }
  return phases;
}

// Appends --json to each command line of the table and compares exit code, outcome word and
// phases. In the table 2 goes with "file-error", 64 with "usage-error", and 3 with "port-error" or
// "no-programmer"; a new row should keep to that.
TEST_F(CliJson, EveryCommandStartsAndEndsWithAnOutcome) {
  const std::string missing = Path("missing.hex");
  const std::string noPort = Path("no-such-port");
  const std::string noFolder = Path("no-loaders");
  const std::string noSocket = Path("no-programmer.sock");
  const std::string model = "NR7QKM1014";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int exitCode;
    const char* outcome;
    std::vector<std::string> phases;  // progress phases, in order
  };
  // Some rows fix the order of the checks as well: "station: missing file" and "station: bad
  // loader folder" also name a port that does not exist, yet expect "file-error", so files must be
  // looked at before the port is opened.
  const std::vector<Case> cases = {
      {"load", {"load", kHex, "-m", model}, 0, "loaded", {}},
      {"load: missing file", {"load", missing, "-m", model}, 2, "file-error", {}},
      {"program", {"program", kHex, "-m", model, "--simulate", "chip"}, 0, "written", {"loader", "image"}},
      {"program through a box", {"program", kHex, "-m", model, "--simulate", "downloader"}, 0, "written",
       {"image", "target"}},
      {"program: missing file", {"program", missing, "-m", model, "--simulate", "chip"}, 2, "file-error", {}},
      {"program: no --port", {"program", kHex, "-m", model}, 64, "usage-error", {}},
      {"program: bad loader folder", {"program", kHex, "-m", model, "--simulate", "chip", "--loader-dir", noFolder},
       2, "file-error", {}},
      {"program: port cannot be opened", {"program", kHex, "-m", model, "--port", noPort}, 3, "port-error", {}},
      {"verify", {"verify", kHex, "-m", model, "--simulate", "chip"}, 0, "loader-only", {"loader"}},
      {"verify: no --port", {"verify", kHex, "-m", model}, 64, "usage-error", {}},
      {"verify: port cannot be opened", {"verify", kHex, "-m", model, "--port", noPort}, 3, "port-error", {}},
      {"station",
       {"station", kHex, "-m", model, "--simulate", "2", "--sim-fail", "0", "--sim-refuse", "0", "--sim-pause", "10-50"},
       0, "passed", {"loader", "image", "loader", "image"}},
      {"station: missing file", {"station", missing, "-m", model, "--port", noPort}, 2, "file-error", {}},
      {"station: no --port", {"station", kHex, "-m", model}, 64, "usage-error", {}},
      {"station: bad loader folder", {"station", kHex, "-m", model, "--port", noPort, "--loader-dir", noFolder}, 2,
       "file-error", {}},
      {"station: port cannot be opened", {"station", kHex, "-m", model, "--port", noPort}, 3, "port-error", {}},
      {"programmer download", {"programmer", "download", kHex, "-m", model, "--simulate"}, 0, "stored", {"download"}},
      {"programmer download: missing file", {"programmer", "download", missing, "-m", model, "--simulate"}, 2,
       "file-error", {}},
      {"programmer download: no programmer", {"programmer", "download", kHex, "-m", model, "--socket", noSocket}, 3,
       "no-programmer", {}},
      {"programmer monitor", {"programmer", "monitor", "--simulate", "--seconds", "1"}, 0, "ended", {}},
      {"programmer monitor: no programmer", {"programmer", "monitor", "--socket", noSocket}, 3, "port-error", {}},
      {"touch", {"touch", "--simulate", "--seconds", "1"}, 0, "ended", {}},
      {"touch: no --port", {"touch"}, 64, "usage-error", {}},
      {"touch: port cannot be opened", {"touch", "--port", noPort}, 3, "port-error", {}},
      {"touch: missing session file", {"touch", "--replay", missing}, 2, "file-error", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("--json");
    const ProcessResult r = Cli(args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.what << "\n" << r.out << r.err;
    const std::vector<Event> events = CheckStream(c.what, r);
    // CheckStream() has already recorded the failure; going on would call back() on an empty list.
    if (events.empty()) continue;
    EXPECT_EQ(events.back()["outcome"], c.outcome) << c.what << ": " << events.back().dump();
    // Compares names, number and order. An empty list in the table means that the run must not
    // report progress at all.
    EXPECT_EQ(CheckProgress(c.what, events), c.phases) << c.what;
    // A file or usage error is told on stderr as well, for the person at
    // the terminal.
    if ((c.exitCode == 2 || c.exitCode == 64) && events.back().contains("error")) {
      // A substring search, so stderr may put other text around the message but must contain it
      // word for word.
      EXPECT_NE(r.err.find(events.back()["error"].get<std::string>()), std::string::npos)
          << c.what << ": " << events.back().dump() << "\n" << r.err;
    }
  }
}

// Ctrl-C in the middle of a run: the outcome still comes last, "cancelled"
// with the exit code of the signal.
TEST_F(CliJson, CtrlCEndsWithACancelledOutcome) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string after;  // the signal goes once stdout holds this
  };
  // The markers are matched against raw stdout, so they depend on JSON written without a space
  // after the colon. No --seconds is given to touch or the monitor, so the signal is what has to
  // end them.
  const Case cases[] = {
      {"touch", {"touch", "--simulate"}, R"("event":"poll")"},
      {"station", {"station", kHex, "-m", "NR7QKM1014", "--simulate", "100", "--sim-pause", "10-50"}, R"("event":"chip")"},
      {"programmer monitor", {"programmer", "monitor", "--simulate"}, R"("event":"log")"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), kCli);
    args.push_back("--json");
    bool sent = false;
    const ProcessResult r = test::RunProcess(args, 120, [&](pid_t pid, const std::string& out) {
      // The whole output so far is searched, and the marker stays in it, so the flag keeps later
      // calls from sending a second signal.
      if (!sent && out.find(c.after) != std::string::npos) {
        kill(pid, SIGINT);
        sent = true;
      }
    });
    EXPECT_TRUE(sent) << c.what << "\n" << r.out << r.err;
    // 128 plus the number of SIGINT, 2.
    EXPECT_EQ(r.exitCode, 130) << c.what << "\n" << r.out << r.err;
    const std::vector<Event> events = CheckStream(c.what, r);
    if (events.empty()) continue;
    EXPECT_EQ(events.back()["outcome"], "cancelled") << c.what << ": " << events.back().dump();
  }
}

// A file name that is not UTF-8 still ends in an outcome (its odd bytes
// replaced), and the start names the command's file and model.
TEST_F(CliJson, AFileNameThatIsNotUtf8StillGivesAnOutcome) {
  // The bytes FF and FE never occur in valid UTF-8. The file is not created, so the run is
  // expected to end with exit code 2.
  const std::string odd = Path("fw-\xff\xfe.hex");
  const ProcessResult r = Cli({"program", odd, "-m", "NR7QKM1014", "--simulate", "chip", "--json"});
  EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
  const std::vector<Event> events = CheckStream("odd file name", r);
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front()["model"], "NR7QKM1014");
  // EF BF BD is the UTF-8 form of U+FFFD, the replacement character. Only the first one is looked
  // for, so the number of replacements is left open.
  EXPECT_NE(events.front()["file"].get<std::string>().find("fw-\xef\xbf\xbd"), std::string::npos)
      << events.front().dump();
  EXPECT_EQ(events.back()["outcome"], "file-error");
}

// The times carry the local offset, also a negative one that is not whole
// hours.
TEST_F(CliJson, TimesCarryTheLocalOffset) {
  const char* before = std::getenv("TZ");
  // Copied at once, because a later setenv() may invalidate the pointer that getenv() returned.
  const std::string saved = before ? before : "";
  // The sign in TZ counts hours west of UTC, the reverse of the printed offset: CST-8 gives +08:00
  // and NST3:30 gives -03:30.
  const std::map<std::string, std::string> zones = {
      {"UTC0", "+00:00"}, {"CST-8", "+08:00"}, {"NST3:30", "-03:30"}};
  for (const auto& [zone, offset] : zones) {
    setenv("TZ", zone.c_str(), 1);
    const ProcessResult r = Cli({"load", kHex, "-m", "NR7QKM1014", "--json"});
    const std::vector<Event> events = CheckStream(zone, r);
    for (const Event& e : events) EXPECT_TRUE(e["time"].get<std::string>().ends_with(offset)) << zone << ": " << e.dump();
  }
  // An unset TZ is not the same as an empty one, so the variable is removed again if it was not
  // there before.
  if (before) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
}

}  // namespace
}  // namespace nrflash
