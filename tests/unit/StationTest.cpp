// SPDX-License-Identifier: MIT
// The production station's bookkeeping: one port's chip-after-chip
// sequence, the counts, and the result log's rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "isp/StationCsv.h"
#include "isp/StationPort.h"
#include "isp/StationTally.h"

namespace nrflash {
namespace {

// Records what the port asks for, with a fake clock.
struct RecordingPortHost : StationPortHost {
  // Set by hand in the tests. A chip's seconds come from the difference between its handshake and
  // its end, so both moments need a value where the time is checked.
  std::uint32_t now = 1000;
  std::vector<std::string> calls;
  std::vector<ChipResult> chips;
  std::vector<std::string> states;
  // Stays at -1 until a retry timer is asked for, which lets a test prove that none was.
  int retryMs = -1;

  void StartProgram() override { calls.push_back("program"); }
  void StartVerify() override { calls.push_back("verify"); }
  void CancelOperation() override { calls.push_back("cancel"); }
  void StartRetryTimer(int ms) override {
    calls.push_back("retry");
    retryMs = ms;
  }
  void StopRetryTimer() override { calls.push_back("stop-retry"); }
  std::uint32_t NowMs() override { return now; }
  void ChipDone(const ChipResult& result) override {
    calls.push_back(std::string("chip ") + ChipVerdictName(result.verdict));
    chips.push_back(result);
  }
  // Joins state and detail as "retrying: the link failed", or gives the bare state name when there
  // is no detail, so one string checks both.
  void StateChanged(StationPortState state, std::string_view detail) override {
    states.push_back(std::string(StationPortStateName(state)) + (detail.empty() ? "" : ": " + std::string(detail)));
  }
  // Empties the list as it hands it over, so the next check sees just the calls made since this
  // one.
  std::vector<std::string> TakeCalls() { return std::exchange(calls, {}); }
};

using Calls = std::vector<std::string>;

// The port is built on the host, and members are built in the order they are declared, so the host
// has to stand first.
struct PortFixture : ::testing::Test {
  RecordingPortHost host;
  StationPort port{host, StationPortSettings{.verify = false, .retryMs = 3000}};

  // Start, then a chip answers at `now`.
  void ChipAnswers(bool viaDownloader = false) {
    // Starts the port only if it is idle and then drops the calls made so far, so the \"program\"
    // of the start does not show up in the test's own expectations.
    if (port.State() == StationPortState::Idle) port.Start();
    host.TakeCalls();
    port.OnHandshakeAnswered(viaDownloader);
  }
};

// Without keepTrying (the window's continuous programming) a failed chip
// still leads to the next one, but a port that would be tried again, or
// whose link went away under a chip, stops.
TEST(StationPortOnce, StopsWhereAStationWouldTryAgain) {
  struct Case {
    const char* what;
    bool chipAnswered;
    IspOutcome outcome;
    Calls calls;
    std::string lastState;
  };
  // Whether a chip is recorded depends on the handshake: a lost link gives \"chip failed\" after
  // one and no chip before one. A box without a target records no chip even though the handshake
  // was answered, since that answer came from the box.
  const Case cases[] = {
      {"a failed chip", true, IspOutcome::Failed, {"chip failed", "program"}, "waiting"},
      {"a passed chip", true, IspOutcome::Written, {"chip passed", "program"}, "waiting"},
      {"link lost under a chip", true, IspOutcome::LinkLost, {"chip failed"}, "stopped: the link failed"},
      {"link lost before a chip", false, IspOutcome::LinkLost, {}, "stopped: the link failed"},
      {"box without a target", true, IspOutcome::StoredNoTarget, {}, "stopped: no target chip on the downloader"},
  };
  for (const Case& c : cases) {
    RecordingPortHost host;
    StationPort port{host, StationPortSettings{.keepTrying = false}};
    port.Start();
    // The first open worked: a port that never opened is another story.
    host.TakeCalls();
    // Left out for the row where the link goes before a chip answers; the outcome then has no chip
    // to be booked on.
    if (c.chipAnswered) port.OnHandshakeAnswered(false);
    port.OnOperationEnded(c.outcome);
    EXPECT_EQ(host.TakeCalls(), c.calls) << c.what;
    EXPECT_EQ(host.states.back(), c.lastState) << c.what;
    EXPECT_EQ(host.retryMs, -1) << c.what;  // never a retry timer
  }
}

TEST_F(PortFixture, PassedChipIsRecordedAndTheNextHandshakeStartsAtOnce) {
  port.Start();
  EXPECT_EQ(host.TakeCalls(), Calls{"program"});
  EXPECT_EQ(port.State(), StationPortState::Waiting);
  host.now = 5000;
  port.OnHandshakeAnswered(false);
  EXPECT_EQ(port.State(), StationPortState::Programming);
  // The time runs from the answered handshake, not from the start of the port: 7250 - 5000 = 2250
  // ms, or 2.25 seconds.
  host.now = 7250;
  port.OnOperationEnded(IspOutcome::Written);
  EXPECT_EQ(host.TakeCalls(), (Calls{"chip passed", "program"}));
  ASSERT_EQ(host.chips.size(), 1u);
  EXPECT_DOUBLE_EQ(host.chips[0].seconds, 2.25);
  EXPECT_EQ(host.chips[0].failure, "");
  EXPECT_FALSE(host.chips[0].verified);
  EXPECT_EQ(port.State(), StationPortState::Waiting);
}

TEST_F(PortFixture, FailedChipKeepsTheEnginesFailureAndTheStationGoesOn) {
  port.Start();
  host.now = 2000;
  port.OnHandshakeAnswered(false);
  host.now = 2600;
  // The arrow and the blanks after it belong to the log line; the chip's failure keeps just the
  // text behind them.
  port.OnOperationEnded(IspOutcome::Failed, "-->  擦除Flash失败!");
  ASSERT_EQ(host.chips.size(), 1u);
  EXPECT_EQ(host.chips[0].verdict, ChipVerdict::Failed);
  EXPECT_EQ(host.chips[0].failure, "擦除Flash失败!");
  EXPECT_DOUBLE_EQ(host.chips[0].seconds, 0.6);
  EXPECT_EQ(host.calls.back(), "program");

  // The next chip starts with no failure of its own.
  port.OnHandshakeAnswered(false);
  // Ends without a text, so the plain \"failed\" must appear. The first chip's text would show
  // here if it were carried over.
  port.OnOperationEnded(IspOutcome::Failed);
  EXPECT_EQ(host.chips[1].failure, "failed");
}

// No handshake is answered in these cases, so even a Failed outcome is the link's and not a
// chip's: the port waits the retry time and records nothing.
TEST_F(PortFixture, PortThatCannotBeUsedIsRetriedAfterTheRetryTime) {
  struct Case {
    IspOutcome outcome;
    const char* state;
  };
  for (const Case& c : {Case{IspOutcome::LinkNotOpened, "retrying: the port could not be opened"},
                        Case{IspOutcome::Failed, "retrying: the link failed"},
                        Case{IspOutcome::StoredNoTarget, "retrying: no target chip on the downloader"}}) {
    RecordingPortHost h;
    StationPort p(h, StationPortSettings{.verify = false, .retryMs = 1500});
    p.Start();
    // The port worked once (a handshake that timed out), then went away.
    if (c.outcome == IspOutcome::LinkNotOpened) {
      // A port whose very first open fails stops for good, so it first gets an outcome other than
      // LinkNotOpened and one retry. Only then does a failed open lead to another retry.
      p.OnOperationEnded(IspOutcome::Failed);
      p.OnRetryTimer();
      h.TakeCalls();
      // Puts back the call that TakeCalls has just removed, so that this case can share the
      // expected \"program\", \"retry\" with the two others, whose start call is still in the
      // list.
      h.calls.push_back("program");
    }
    p.OnOperationEnded(c.outcome);
    EXPECT_EQ(h.TakeCalls(), (Calls{"program", "retry"})) << c.state;
    EXPECT_EQ(h.retryMs, 1500);
    EXPECT_EQ(h.states.back(), c.state);
    EXPECT_TRUE(h.chips.empty()) << c.state;
    p.OnRetryTimer();
    EXPECT_EQ(h.TakeCalls(), Calls{"program"}) << c.state;
    EXPECT_EQ(p.State(), StationPortState::Waiting);
    EXPECT_FALSE(p.Unusable());
  }
}

// A port that never opened (a mistyped name, no such node, no rights) is
// not waited for: it stops at once, marked unusable, and starts nothing.
TEST_F(PortFixture, PortThatNeverOpenedStopsInsteadOfRetrying) {
  port.Start();
  host.TakeCalls();
  port.OnOperationEnded(IspOutcome::LinkNotOpened);
  EXPECT_EQ(port.State(), StationPortState::Stopped);
  EXPECT_TRUE(port.Unusable());
  EXPECT_TRUE(host.TakeCalls().empty());
  EXPECT_EQ(host.states.back(), "stopped: the port could not be opened");
  EXPECT_TRUE(host.chips.empty());
  // A late timer tick must not bring a stopped port back to life.
  port.OnRetryTimer();
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(PortFixture, LinkLostUnderAChipFailsItAndThePortStartsAgain) {
  ChipAnswers();
  // The handshake was answered, so this Failed counts against the chip, and the port goes straight
  // on to the next handshake without a retry wait. The failed open that follows comes with no chip
  // under way and leads to the retry wait.
  port.OnOperationEnded(IspOutcome::Failed, "--> 芯片无应答，超时!");
  EXPECT_EQ(host.TakeCalls(), (Calls{"chip failed", "program"}));
  EXPECT_EQ(host.chips[0].failure, "芯片无应答，超时!");
  // The port is gone for now: retried, no second chip counted.
  port.OnOperationEnded(IspOutcome::LinkNotOpened);
  EXPECT_EQ(host.TakeCalls(), Calls{"retry"});
  EXPECT_EQ(host.chips.size(), 1u);
}

// The verify setting is on in all three rows, yet the write without the downloader passes directly
// and is marked as not verified. A verify that finds a difference still sets `verified`: the flag
// says that the check ran, the verdict how it ended.
TEST(StationPort, VerifyFollowsAWriteThroughTheDownloaderOnly) {
  struct Case {
    bool viaDownloader;
    IspOutcome verifyOutcome;
    Calls calls;
    ChipVerdict verdict;
    bool verified;
  };
  const Case cases[] = {
      {true, IspOutcome::VerifyEqual, {"verify", "chip passed", "program"}, ChipVerdict::Passed, true},
      {true, IspOutcome::VerifyDiffers, {"verify", "chip failed", "program"}, ChipVerdict::Failed, true},
      {false, IspOutcome::VerifyEqual, {"chip passed", "program"}, ChipVerdict::Passed, false},
  };
  for (const Case& c : cases) {
    RecordingPortHost h;
    StationPort p(h, StationPortSettings{.verify = true, .retryMs = 3000});
    p.Start();
    p.OnHandshakeAnswered(c.viaDownloader);
    h.TakeCalls();
    p.OnOperationEnded(IspOutcome::Written);
    if (c.viaDownloader) {
      EXPECT_EQ(p.State(), StationPortState::Verifying);
      // Must not begin a second chip: the verdict is given once, after the verify has ended, and
      // one chip is expected in all.
      p.OnHandshakeAnswered(true);  // the verify's own handshake is the same chip
      p.OnOperationEnded(c.verifyOutcome,
                         c.verdict == ChipVerdict::Failed ? "--> 目标文件校验码和芯片程序校验码不一致， 校验失败！" : "");
    }
    EXPECT_EQ(h.calls, c.calls);
    ASSERT_EQ(h.chips.size(), 1u);
    EXPECT_EQ(h.chips[0].verdict, c.verdict);
    EXPECT_EQ(h.chips[0].verified, c.verified);
    if (c.verdict == ChipVerdict::Failed) {
      EXPECT_EQ(h.chips[0].failure, "目标文件校验码和芯片程序校验码不一致， 校验失败！");
    }
  }
}

// Stop takes three ways: it cancels a running operation with or without a chip, or stops the retry
// timer when nothing runs. A cancelled operation still reports its end, and that is when a chip
// under way is recorded as cancelled.
TEST_F(PortFixture, StopCancelsWhatRunsAndRecordsAChipUnderWayAsCancelled) {
  // Waiting: no chip.
  port.Start();
  host.TakeCalls();
  port.Stop();
  EXPECT_EQ(host.TakeCalls(), Calls{"cancel"});
  port.OnOperationEnded(IspOutcome::Cancelled);
  EXPECT_EQ(port.State(), StationPortState::Stopped);
  EXPECT_TRUE(host.chips.empty());

  // Programming: the chip is cancelled.
  RecordingPortHost h;
  StationPort p(h, {});
  p.Start();
  p.OnHandshakeAnswered(false);
  h.TakeCalls();
  p.Stop();
  p.OnOperationEnded(IspOutcome::Cancelled, "--> 操作已被用户取消!");
  EXPECT_EQ(h.TakeCalls(), (Calls{"cancel", "chip cancelled"}));
  EXPECT_EQ(h.chips[0].failure, "操作已被用户取消!");
  EXPECT_EQ(p.State(), StationPortState::Stopped);

  // Retrying: the timer is stopped, nothing else.
  RecordingPortHost r;
  StationPort q(r, {});
  q.Start();
  // Ends the handshake before any chip has answered, which puts the port into its retry wait under
  // the default settings.
  q.OnOperationEnded(IspOutcome::Failed);
  r.TakeCalls();
  q.Stop();
  EXPECT_EQ(r.TakeCalls(), Calls{"stop-retry"});
  EXPECT_EQ(q.State(), StationPortState::Stopped);
  q.OnRetryTimer();  // a tick already on its way
  EXPECT_TRUE(r.calls.empty());
}

// The verdict follows the outcome that arrives and not the request to stop, so a chip that was
// written counts as passed. No new \"program\" follows, because the stop still holds.
TEST_F(PortFixture, ChipThatEndedBeforeTheCancelTookEffectCountsAsItEnded) {
  ChipAnswers();
  port.Stop();
  host.TakeCalls();
  // The engine had already finished the chip; its cancel found nothing to do.
  port.OnOperationEnded(IspOutcome::Written);
  EXPECT_EQ(host.TakeCalls(), Calls{"chip passed"});
  EXPECT_EQ(port.State(), StationPortState::Stopped);
}

// Unlike Stop, Finish sends no cancel while a chip is under way; the port stops once that chip has
// its verdict. With no chip there is nothing to wait for, and the handshake is cancelled.
TEST_F(PortFixture, FinishLetsAChipUnderWayEndAndStartsNoOther) {
  ChipAnswers();
  port.Finish();
  EXPECT_TRUE(host.calls.empty());
  port.OnOperationEnded(IspOutcome::Written);
  EXPECT_EQ(host.TakeCalls(), Calls{"chip passed"});
  EXPECT_EQ(port.State(), StationPortState::Stopped);

  // A port still waiting for a chip is cancelled without a chip.
  RecordingPortHost h;
  StationPort p(h, {});
  p.Start();
  h.TakeCalls();
  p.Finish();
  EXPECT_EQ(h.TakeCalls(), Calls{"cancel"});
  p.OnOperationEnded(IspOutcome::Cancelled);
  EXPECT_TRUE(h.chips.empty());
  EXPECT_EQ(p.State(), StationPortState::Stopped);
}

TEST(StationTally, CountsPerPortAndInTotal) {
  // Three ports and a target of two passed chips. Record returns a running number shared by all
  // ports, which failed and cancelled chips take as well, so the four chips get 1 to 4.
  StationTally t(3, 2);
  auto rec = [&](std::size_t port, ChipVerdict v) { return t.Record(port, ChipResult{v, 1.0, "", false}).chip; };
  EXPECT_EQ(rec(0, ChipVerdict::Passed), 1);
  EXPECT_EQ(rec(2, ChipVerdict::Failed), 2);
  EXPECT_FALSE(t.CountReached());
  EXPECT_EQ(rec(2, ChipVerdict::Cancelled), 3);
  EXPECT_FALSE(t.CountReached());  // a cancelled chip did not pass
  EXPECT_EQ(rec(1, ChipVerdict::Passed), 4);
  EXPECT_TRUE(t.CountReached());
  EXPECT_EQ(t.Port(0).passed, 1);
  EXPECT_EQ(t.Port(1).passed, 1);
  EXPECT_EQ(t.Port(2).failed, 1);
  EXPECT_EQ(t.Port(2).cancelled, 1);
  EXPECT_EQ(t.Totals().passed, 2);
  EXPECT_EQ(t.Totals().failed, 1);
  EXPECT_EQ(t.Totals().cancelled, 1);
  // Three finished chips in 90 s: 120 an hour.
  EXPECT_DOUBLE_EQ(t.ChipsPerHour(90), 120);
  EXPECT_EQ(t.End(false), StationEnd::ChipsFailed);
  // An interruption outranks the failed chip in the way the run ends.
  EXPECT_EQ(t.End(true), StationEnd::Interrupted);
  // The ports are numbered 0 to 2, so 3 is refused with an exception and not counted.
  EXPECT_THROW(t.Record(3, {}), std::out_of_range);
}

TEST(StationTally, EndsWellOnlyWithoutFailedChipsAndNoCountMeansNoLimit) {
  // A target of 0 means no limit, so even 50 passed chips do not reach it. The rate is 0 both
  // without chips and at an elapsed time of 0, where a division would give no usable number.
  StationTally t(1, 0);
  EXPECT_DOUBLE_EQ(t.ChipsPerHour(10), 0);
  for (int i = 0; i < 50; ++i) t.Record(0, ChipResult{ChipVerdict::Passed, 1, "", false});
  EXPECT_FALSE(t.CountReached());
  EXPECT_EQ(t.End(false), StationEnd::AllPassed);
  EXPECT_DOUBLE_EQ(t.ChipsPerHour(0), 0);
}

TEST(StationCsv, FieldsAreQuotedOnlyWhenTheyMustBe) {
  struct Case {
    const char* in;
    const char* out;
  };
  // A comma, a quote, a line feed or a carriage return puts the field in quotes, and a quote
  // inside is doubled. Slashes, text beyond ASCII and an empty field go out as they are.
  for (const Case& c : {Case{"/dev/ttyUSB0", "/dev/ttyUSB0"}, Case{"a,b.hex", "\"a,b.hex\""},
                        Case{"say \"hi\"", "\"say \"\"hi\"\"\""}, Case{"two\nlines", "\"two\nlines\""},
                        Case{"cr\r", "\"cr\r\""}, Case{"擦除Flash失败!", "擦除Flash失败!"}, Case{"", ""}}) {
    EXPECT_EQ(CsvField(c.in), c.out) << c.in;
  }
}

TEST(StationCsv, RowAndHeader) {
  EXPECT_EQ(StationCsvHeader(), "time,port,model,file,checksum,outcome,seconds,failure,serial,sha256,host,version\n");
  StationCsvRow row;
  row.time = "2024-05-01T10:23:45+08:00";
  row.port = "/dev/ttyUSB1";
  row.model = "NR7QKM1014";
  row.file = "/home/line 3/fw,v2.hex";
  // Written as eight upper-case hex digits, so the leading zeros stay: 0012ABCD. The seconds below
  // are rounded to three places, 2.4567 to 2.457, and the unset serial leaves its column empty.
  row.checksum = 0x0012ABCD;
  row.verdict = ChipVerdict::Failed;
  row.seconds = 2.4567;
  row.failure = "擦除Flash失败!";
  row.sha256 = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
  row.host = "line-3";
  row.version = "3.6.0";
  EXPECT_EQ(StationCsvLine(row),
            "2024-05-01T10:23:45+08:00,/dev/ttyUSB1,NR7QKM1014,\"/home/line 3/fw,v2.hex\",0012ABCD,failed,2.457,"
            "擦除Flash失败!,,9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08,line-3,3.6.0\n");
  row.verdict = ChipVerdict::Passed;
  row.failure.clear();
  row.file = "fw.hex";
  row.seconds = 3;
  // The largest 64-bit value has to come out in full as an unsigned decimal number; passing
  // through a signed or floating type would change it.
  row.serial = 18446744073709551615u;
  row.sha256.clear();
  row.host = "hall, line 3";
  EXPECT_EQ(StationCsvLine(row), "2024-05-01T10:23:45+08:00,/dev/ttyUSB1,NR7QKM1014,fw.hex,0012ABCD,passed,3.000,,"
                                 "18446744073709551615,,\"hall, line 3\",3.6.0\n");
}

TEST(StationCsv, Iso8601TimeCarriesTheUtcOffset) {
  std::tm t{};
  // The fields of std::tm count years from 1900 and months from 0, so 4 is May.
  t.tm_year = 2024 - 1900;
  t.tm_mon = 4;
  t.tm_mday = 1;
  t.tm_hour = 10;
  t.tm_min = 3;
  t.tm_sec = 5;
  EXPECT_EQ(Iso8601Time(t, 8 * 3600), "2024-05-01T10:03:05+08:00");
  EXPECT_EQ(Iso8601Time(t, 0), "2024-05-01T10:03:05+00:00");
  // The sign applies to hours and minutes together: -12600 seconds is -03:30, with no second minus
  // before the minutes.
  EXPECT_EQ(Iso8601Time(t, -(3 * 3600 + 1800)), "2024-05-01T10:03:05-03:30");
  EXPECT_EQ(Iso8601Time(t, 5 * 3600 + 45 * 60), "2024-05-01T10:03:05+05:45");
}

// Two blanks, one or none may follow the arrow and go with it. A text without an arrow stays
// whole, and an arrow alone leaves an empty text.
TEST(StationCsv, FailureTextDropsTheLogArrow) {
  EXPECT_EQ(FailureText("-->  擦除Flash失败!"), "擦除Flash失败!");
  EXPECT_EQ(FailureText("--> 停止升级!"), "停止升级!");
  EXPECT_EQ(FailureText("-->串口关闭!"), "串口关闭!");
  EXPECT_EQ(FailureText("plain"), "plain");
  EXPECT_EQ(FailureText("-->"), "");
}

}  // namespace
}  // namespace nrflash
