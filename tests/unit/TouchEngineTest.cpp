// SPDX-License-Identifier: MIT
// The touch link procedure against a scripted board, on a fake clock.
#include "touch/TouchEngine.h"

#include <gtest/gtest.h>

#include "tests/support/FakeTouchHost.h"

namespace nrflash {
namespace {

using test::Bytes;
using test::FakeTouchHost;
using test::RecordingTable;
using test::TouchReport;

// The second byte counts the bytes between itself and the last one, and the last is the XOR of
// everything after 0x55: here 0x01 ^ 0x11 = 0x10. The threshold frames in the tests below follow
// the same rule.
const Bytes kConnect{0x55, 0x01, 0x11, 0x10};
const Bytes kDisconnect{0x55, 0x01, 0x22, 0x23};
const Bytes kPoll{0x55, 0x01, 0x0A, 0x0B};
const Bytes kRun{0x55, 0x01, 0x04, 0x05};
const Bytes kStop{0x55, 0x01, 0x05, 0x04};

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A debug board that acknowledges the connect at 1200 baud, reports the
// target once the tool listens at 115200, and answers polls with TP0, TP5
// and TP12.
struct ScriptedBoard {
  bool answersConnect = true;
  // Sent as soon as the link opens at 115200: 0 lets the connection go on, 1 is a refusal.
  std::optional<std::uint8_t> targetStatus = 0;  // none: the target stays silent
  std::uint16_t base = 1000;

  // The baud rate is part of the match, so a connect or a poll sent at the wrong speed gets no
  // answer, while a disconnect is answered at either speed.
  Bytes Answer(const Bytes& f, std::uint32_t baud) const {
    if (f == kConnect && baud == 1200 && answersConnect) return TouchReport(0x80, {0x00});
    if (f == kPoll && baud == 115200) {
      const auto hi = static_cast<std::uint8_t>(base >> 8), lo = static_cast<std::uint8_t>(base & 0xFF);
      // Reports 0x82 and later work in slots, the positions in the channel list: slots 0, 1 and 2
      // stand for channels 0, 5 and 12. Values follow their slot number with the high byte first,
      // so 0x03 0xC0 is 960 for slot 0. The last report is a bitmap whose lowest bit, in its last
      // byte, is slot 0.
      return Concat({TouchReport(0x81, {3}), TouchReport(0x82, {3, 0, 5, 12}),
                     TouchReport(0x83, {3, 0, hi, lo, 1, hi, lo, 2, hi, lo}),
                     TouchReport(0x84, {3, 0, 0x03, 0xC0, 1, 0x03, 0xE8, 2, 0x03, 0xE8}),
                     TouchReport(0x85, {3, 0, 0x00, 0x08, 1, 0x00, 0x40, 2, 0x00, 0xFA}),
                     TouchReport(0x88, {0, 0, 0, 1})});
    }
    if (f == kDisconnect) return TouchReport(0x80, {0x00});
    return {};
  }
  Bytes Opened(std::uint32_t baud) const {
    if (baud == 115200 && targetStatus) return TouchReport(0x80, {*targetStatus});
    return {};
  }
};

class TouchEngineTest : public ::testing::Test {
 protected:
  // The host needs the engine to hand bytes and timer ticks to, and the engine is built on the
  // host, so the two are joined here once both exist. The board is read through `this` at each
  // call, so a test may change its fields in the middle of a run.
  TouchEngineTest() {
    host.engine = &engine;
    host.board = [this](const Bytes& f, std::uint32_t baud) { return board.Answer(f, baud); };
    host.onOpen = [this](std::uint32_t baud) { return board.Opened(baud); };
    engine.EnterTouchMode();
  }

  std::vector<std::string> RedLines() const {
    std::vector<std::string> out;
    for (const auto& l : host.log)
      if (l.colour == LogColour::Red) out.push_back(l.text);
    return out;
  }

  // Connected and polled, and the answer to the last poll is over.
  void ConnectAndPoll() {
    engine.ConnectClicked();
    host.Run(250);
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_TRUE(engine.TouchPolling());
    while (engine.ReplyDue()) host.Run(1);
  }

  ScriptedBoard board;
  // Has to be declared before the engine, which is built on it.
  FakeTouchHost host;
  RecordingTable table;
  TouchEngine engine{host};
};

TEST_F(TouchEngineTest, ConnectsToBoardThenTargetThenPolls) {
  engine.ConnectClicked();
  host.Run(300);

  ASSERT_EQ(host.opens.size(), 2u);
  EXPECT_EQ(host.opens[0].second, 1200u);
  EXPECT_EQ(host.opens[1].second, 115200u);
  ASSERT_EQ(host.closes.size(), 1u);
  EXPECT_GE(host.opens[1].first - host.closes[0], 10u);  // the pause before the reopen
  // The fake clock starts at 1000, so the first open comes at 1010.
  EXPECT_EQ(host.opens[0].first - 1000, 10u);            // and before the first open
  EXPECT_EQ(host.sent[0].bytes, kConnect);
  EXPECT_EQ(host.sent[0].baud, 1200u);
  EXPECT_EQ(host.LogTexts(), (std::vector<std::string>{"-->串口已打开，正在连接调试板...", "-->已连接调试板，正在连接目标芯片...",
                                                       "-->已连接目标芯片,正在读取数据..."}));
  EXPECT_TRUE(RedLines().empty());
  EXPECT_EQ(host.Panel(), TouchPanelState::Running);
  EXPECT_FALSE(host.TimerRunning(TouchTimer::Link));
  EXPECT_TRUE(host.TimerRunning(TouchTimer::Poll));

  // Polls every 100 ms at 115200; the answers fill the table.
  std::vector<std::uint32_t> pollTimes;
  for (const auto& s : host.sent)
    if (s.bytes == kPoll) {
      EXPECT_EQ(s.baud, 115200u);
      pollTimes.push_back(s.at);
    }
  ASSERT_GE(pollTimes.size(), 2u);
  // Measured between two sends, so the time taken by the connection does not enter into it.
  EXPECT_EQ(pollTimes[1] - pollTimes[0], 100u);
  EXPECT_EQ(host.polls, static_cast<int>(pollTimes.size()));
  EXPECT_EQ(engine.State().TouchBase[5], 1000);
  table.Show(engine.State());
  EXPECT_EQ(table.text[5][2], "1000");
  // Slot 0 has a base of 1000 and a value of 960, and the table shows the difference of 40. The
  // 250 below is the threshold reported for slot 2, channel 12.
  EXPECT_EQ(table.text[0][3], "40");
  EXPECT_EQ(table.text[0][10], "250");
  EXPECT_EQ(table.colour[0][0], kTouchRed);  // slot 0 touched
  EXPECT_EQ(table.colour[5][0], kTouchGreen);
}

TEST_F(TouchEngineTest, DisconnectEndsWithinOneLinkTick) {
  ConnectAndPoll();
  host.Run(99);  // the next poll is due in 1 ms, the link tick in 10
  host.log.clear();
  // The same button connects and disconnects; with a session running it sends the disconnect
  // frame. The link tick that follows closes the port, before which no poll may slip in although
  // one falls due.
  engine.ConnectClicked();
  EXPECT_EQ(host.sent.back().bytes, kDisconnect);
  host.Run(10);
  EXPECT_EQ(host.sent.back().bytes, kDisconnect);  // no poll after it
  EXPECT_EQ(RedLines(), (std::vector<std::string>{"-->正在退出连接...", "-->连接已断开,串口关闭!"}));
  EXPECT_FALSE(host.LinkOpen());
  EXPECT_EQ(host.Panel(), TouchPanelState::Idle);
  EXPECT_FALSE(engine.TouchPolling());
  EXPECT_FALSE(host.TimerRunning(TouchTimer::Poll));
  EXPECT_FALSE(host.TimerRunning(TouchTimer::Link));
  EXPECT_TRUE(engine.TouchActive());  // until the mode changes: the thresholds can still be saved
  EXPECT_EQ(host.linkEvents, (std::vector{TouchLinkEvent::Connected, TouchLinkEvent::Disconnected}));
}

TEST_F(TouchEngineTest, SilentBoardStallsAfter101TicksAndSaysSo) {
  board.answersConnect = false;
  engine.ConnectClicked();
  host.Run(10);  // the pause before the open
  const std::uint32_t opened = host.now;
  host.Run(1000);
  EXPECT_TRUE(RedLines().empty());
  // One tick is 10 ms, so 1000 ms make 100 ticks and the engine still waits. The 101st tick gives
  // up, 1010 ms after the open.
  EXPECT_EQ(engine.TouchWaitTicks(), 100);
  host.Run(10);
  EXPECT_EQ(RedLines(), (std::vector<std::string>{"-->调试板无应答，请检查连接后断开重试！"}));
  EXPECT_EQ(host.now - opened, 1010u);
  EXPECT_FALSE(host.TimerRunning(TouchTimer::Link));
  EXPECT_EQ(engine.State().TouchPending, TouchWait::None);
  EXPECT_TRUE(host.LinkOpen());  // for the user's disconnect
  EXPECT_EQ(host.Panel(), TouchPanelState::Idle);
  EXPECT_EQ(host.linkEvents, std::vector{TouchLinkEvent::BoardSilent});

  // The stalled session still holds the port, so this click is a disconnect and not a new connect.
  engine.ConnectClicked();
  EXPECT_EQ(host.sent.back().bytes, kDisconnect);
  host.Run(10);
  EXPECT_FALSE(host.LinkOpen());
  EXPECT_EQ(RedLines().back(), "-->连接已断开,串口关闭!");
}

TEST_F(TouchEngineTest, SilentTargetStallsWithTheLinkOpen) {
  board.targetStatus.reset();
  engine.ConnectClicked();
  host.Run(2000);
  EXPECT_EQ(RedLines(), (std::vector<std::string>{"-->目标芯片无应答，请检查连接后断开重试！"}));
  // The wait for the target stays pending after the stall, whereas a silent board leaves None. The
  // link stays open in both cases until the user disconnects.
  EXPECT_EQ(engine.State().TouchPending, TouchWait::Target);
  EXPECT_TRUE(host.LinkOpen());
  EXPECT_EQ(host.LinkBaud(), 115200u);
  EXPECT_FALSE(engine.TouchPolling());
  EXPECT_EQ(host.linkEvents, std::vector{TouchLinkEvent::TargetSilent});
}

TEST_F(TouchEngineTest, RefusedTargetClosesTheLink) {
  // A refusal is an answer, so the engine does not sit out the wait as it does with a silent
  // target: it closes the port itself.
  board.targetStatus = 1;
  engine.ConnectClicked();
  host.Run(300);
  EXPECT_EQ(RedLines(), (std::vector<std::string>{"-->无法连接目标芯片，请检查硬件连接或应用软件设置！"}));
  EXPECT_FALSE(host.LinkOpen());
  EXPECT_EQ(host.linkEvents, std::vector{TouchLinkEvent::TargetRefused});
  EXPECT_EQ(host.Panel(), TouchPanelState::Idle);
  EXPECT_FALSE(host.TimerRunning(TouchTimer::Link));
  EXPECT_FALSE(engine.TouchPolling());
}

TEST_F(TouchEngineTest, PortThatCannotBeOpened) {
  host.openFails = true;
  engine.ConnectClicked();
  host.Run(100);
  EXPECT_EQ(host.Panel(), TouchPanelState::OpenFailed);
  EXPECT_EQ(host.linkEvents, std::vector{TouchLinkEvent::OpenFailed});
  EXPECT_FALSE(engine.TouchActive());
  EXPECT_FALSE(engine.State().TouchRunning);
  EXPECT_TRUE(host.sent.empty());
  EXPECT_FALSE(host.TimerRunning(TouchTimer::Link));
}

TEST_F(TouchEngineTest, ReopenThatFailsEndsTheSessionAtOnce) {
  // The first open at 1200 baud works and the one at 115200 fails. By then a session exists, so
  // the event is LinkLost and the panel goes to Idle, not to OpenFailed.
  host.reopenFails = true;
  engine.ConnectClicked();
  host.Run(100);
  EXPECT_EQ(host.linkEvents, std::vector{TouchLinkEvent::LinkLost});
  EXPECT_EQ(RedLines(), (std::vector<std::string>{"-->连接已断开,串口关闭!"}));
  EXPECT_EQ(host.Panel(), TouchPanelState::Idle);
  EXPECT_FALSE(host.TimerRunning(TouchTimer::Link));
}

TEST_F(TouchEngineTest, LinkFaultAtConnectIsOnlyCleared) {
  host.linkFault = true;
  // The first click meets the old fault, clears it and opens nothing; it takes the second click to
  // connect.
  engine.ConnectClicked();
  host.Run(100);
  EXPECT_TRUE(host.opens.empty());
  EXPECT_FALSE(host.linkFault);
  engine.ConnectClicked();
  host.Run(300);
  EXPECT_TRUE(engine.TouchPolling());
}

TEST_F(TouchEngineTest, ThresholdWriteGoesToTheChannelsSlot) {
  ConnectAndPoll();
  host.sent.clear();
  // The frame names the slot and not the channel, with the value's high byte first: 300 is 0x01
  // 0x2C. Channel 7 has no slot, so nothing is sent for it and its stored threshold stays 0.
  engine.WriteTouchThreshold(12, 300);  // slot 2
  engine.WriteTouchThreshold(5, 0x1234);
  engine.WriteTouchThreshold(7, 50);  // not reported by the board
  ASSERT_EQ(host.sent.size(), 2u);
  EXPECT_EQ(host.sent[0].bytes, (Bytes{0x55, 0x04, 0x03, 0x02, 0x01, 0x2C, 0x28}));
  EXPECT_EQ(host.sent[1].bytes, (Bytes{0x55, 0x04, 0x03, 0x01, 0x12, 0x34, 0x07 ^ 0x01 ^ 0x12 ^ 0x34}));
  EXPECT_EQ(engine.State().TouchThreshold[12], 300);
  EXPECT_EQ(engine.State().TouchThreshold[7], 0);
}

TEST_F(TouchEngineTest, CommandsNeverGoOutOverOneStillLeaving) {
  ConnectAndPoll();
  host.outputMs = 3;
  // Ends at 1339 with the last poll at 1240 long answered, so the first write is free to go. At 3
  // ms a frame the others are still waiting when the poll falls due at 1340.
  host.Run(1339 - host.now);  // polls go out at 1340, 1440, ...: the next is due in 1 ms
  ASSERT_EQ(host.sent.back().bytes, kPoll);
  ASSERT_EQ(host.sent.back().at, 1240u);
  host.sent.clear();
  const int polls = host.polls;
  engine.WriteTouchThreshold(12, 300);
  engine.WriteTouchThreshold(5, 64);
  engine.WriteTouchThreshold(0, 9);
  host.Run(20);
  std::vector<Bytes> frames;
  for (const auto& s : host.sent) frames.push_back(s.bytes);
  // In order, each after the last has left; the poll due meanwhile waits for
  // the next period.
  EXPECT_EQ(frames, (std::vector<Bytes>{{0x55, 0x04, 0x03, 0x02, 0x01, 0x2C, 0x28},
                                        {0x55, 0x04, 0x03, 0x01, 0x00, 0x40, 0x07 ^ 0x01 ^ 0x40},
                                        {0x55, 0x04, 0x03, 0x00, 0x00, 0x09, 0x07 ^ 0x09}}));
  EXPECT_EQ(host.purged, 0);
  // The poll due at 1340 was skipped, not queued behind the writes; the one at 1440 is seen after
  // the next 100 ms.
  EXPECT_EQ(host.polls, polls);
  EXPECT_FALSE(host.TimerRunning(TouchTimer::Drain));
  host.Run(100);
  EXPECT_EQ(host.sent.back().bytes, kPoll);

  // A disconnect goes out at once; what still waits is dropped.
  engine.WriteTouchThreshold(12, 301);
  engine.WriteTouchThreshold(5, 65);
  // Disconnecting does not wait for the queue, and the 20 ms that follow show that no held-back
  // write goes out after it.
  engine.ConnectClicked();
  EXPECT_EQ(host.sent.back().bytes, kDisconnect);
  host.Run(20);
  EXPECT_EQ(host.sent.back().bytes, kDisconnect);
  EXPECT_FALSE(host.LinkOpen());
}

// Every send purges what the port holds: a write given right after a poll
// (where the views give it) waits until the poll's answer is over, so no
// answer is lost, even behind an adapter that holds bytes back.
TEST_F(TouchEngineTest, AWriteAfterAPollWaitsUntilItsAnswerIsOver) {
  host.outputMs = 1;
  host.replyDelayMs = 1;
  host.inputLatencyMs = 4;
  std::vector<std::uint32_t> pollAt;
  // Gives a write from inside the poll callback, the earliest moment possible. The value changes
  // with each poll, so no two writes are the same.
  host.onPolled = [&] {
    pollAt.push_back(host.now);
    engine.WriteTouchThreshold(5, static_cast<std::int32_t>(100 + pollAt.size()));
  };
  engine.ConnectClicked();
  host.Run(2000);
  ASSERT_GT(pollAt.size(), 15u);
  EXPECT_EQ(host.purgedInput, 0);
  // Every poll but the last was answered in full (the bitmap ends the answer).
  EXPECT_GE(engine.State().framesOfType[0x88 - 0x80], pollAt.size() - 1);
  // Polls every 100 ms, none skipped; each write 30 ms after its poll's
  // answer reached the tool.
  std::size_t writes = 0;
  for (std::size_t i = 0; i < host.sent.size(); ++i) {
    // Threshold frames are 7 bytes long while connect and poll are 4, so the length picks out the
    // writes.
    if (host.sent[i].bytes.size() != 7) continue;
    ++writes;
    ASSERT_GT(i, 0u);
    ASSERT_EQ(host.sent[i - 1].bytes, kPoll);
    // The answer is in after 1 + 4 ms, and the quiet time starts from there, not from the poll's
    // sending.
    EXPECT_EQ(host.sent[i].at - host.sent[i - 1].at, 1u + 4u + kTouchReplyQuietMs);
  }
  // The last poll may still be waiting for its answer when the run ends, so its write may be
  // absent.
  EXPECT_GE(writes, pollAt.size() - 1);
  for (std::size_t i = 1; i < pollAt.size(); ++i) EXPECT_EQ(pollAt[i] - pollAt[i - 1], 100u);

  // A board that stops answering polls: the write goes once the answer is
  // as late as it may be.
  host.board = [this](const Bytes& f, std::uint32_t baud) { return f == kPoll ? Bytes{} : board.Answer(f, baud); };
  host.sent.clear();
  host.Run(300);
  ASSERT_GE(host.sent.size(), 4u);
  // Takes the frames in pairs of a poll and its write, which relies on the list starting with a
  // poll. The bound leaves out a last poll whose write has not gone yet.
  for (std::size_t i = 0; i + 1 < host.sent.size(); i += 2) {
    EXPECT_EQ(host.sent[i].bytes, kPoll);
    EXPECT_EQ(host.sent[i + 1].bytes.size(), 7u);
    EXPECT_EQ(host.sent[i + 1].at - host.sent[i].at, static_cast<std::uint32_t>(kTouchReplyTimeoutMs));
  }
  EXPECT_EQ(host.purgedInput, 0);
}

TEST_F(TouchEngineTest, ThresholdOfTheChannelInSlotFive) {
  board.targetStatus = 0;
  host.board = [this](const Bytes& f, std::uint32_t baud) {
    // Six channels, counted from slot 0, so channel 9 is in slot 5, and the fourth byte of the
    // frame must be 0x05.
    if (f == kPoll) return Concat({TouchReport(0x81, {6}), TouchReport(0x82, {6, 1, 2, 3, 4, 6, 9})});
    return board.Answer(f, baud);
  };
  ConnectAndPoll();
  engine.WriteTouchThreshold(9, 300);
  EXPECT_EQ(host.sent.back().bytes, (Bytes{0x55, 0x04, 0x03, 0x05, 0x01, 0x2C, 0x2F}));
}

TEST_F(TouchEngineTest, ThresholdIsRecordedEvenWhenItCannotBeSent) {
  ConnectAndPoll();
  engine.ConnectClicked();  // disconnect: TouchActive stays, the link closes
  host.Run(20);
  ASSERT_FALSE(host.LinkOpen());
  host.messages.clear();
  // The mode is still active although the port is closed: the user gets a message and the value is
  // kept all the same. After LeaveTouchMode the same call neither sends nor stores anything.
  engine.WriteTouchThreshold(5, 77);
  EXPECT_EQ(host.messages, (std::vector<std::string>{"串口通信出错"}));
  EXPECT_EQ(engine.State().TouchThreshold[5], 77);

  engine.LeaveTouchMode();
  host.sent.clear();
  engine.WriteTouchThreshold(5, 78);
  EXPECT_TRUE(host.sent.empty());
  EXPECT_EQ(engine.State().TouchThreshold[5], 77);
}

TEST_F(TouchEngineTest, StopFreezesTheValuesAndRunResumes) {
  ConnectAndPoll();
  engine.StopClicked();
  EXPECT_EQ(host.sent.back().bytes, kStop);
  EXPECT_EQ(host.Panel(), TouchPanelState::Stopped);
  // The board reports new values from here on. The engine must keep the 1000 it had while stopped,
  // even though polls are still sent, and take up the 2000 after Run.
  board.base = 2000;
  const int polls = host.polls;
  host.Run(300);
  EXPECT_GT(host.polls, polls);  // polling goes on
  EXPECT_EQ(engine.State().TouchBase[5], 1000);
  table.Show(engine.State());
  EXPECT_EQ(table.text[5][2], "1000");

  engine.RunClicked();
  EXPECT_EQ(host.sent.back().bytes, kRun);
  EXPECT_EQ(host.Panel(), TouchPanelState::Resumed);
  host.Run(200);
  table.Show(engine.State());
  EXPECT_EQ(table.text[5][2], "2000");
}

TEST_F(TouchEngineTest, DeadLinkWhilePollingEndsAtOnce) {
  ConnectAndPoll();
  host.log.clear();
  // Three steps copy a port that vanishes: the link is closed, the fault is set, and the engine is
  // told. It must end the session within that call, since no time passes before the checks.
  host.CloseLink();  // the port went away under the session
  host.linkFault = true;
  engine.LinkFailed();
  EXPECT_EQ(RedLines(), (std::vector<std::string>{"-->连接已断开,串口关闭!"}));
  EXPECT_EQ(host.Panel(), TouchPanelState::Idle);
  EXPECT_FALSE(host.TimerRunning(TouchTimer::Poll));
  EXPECT_FALSE(engine.TouchPolling());
  EXPECT_FALSE(host.linkFault);  // reported; the next connect does not stop at it
  EXPECT_EQ(host.linkEvents, (std::vector{TouchLinkEvent::Connected, TouchLinkEvent::LinkLost}));
  host.Run(500);
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(TouchEngineTest, PollDueOnAClosedLinkEndsTheSessionWithoutMessageBoxes) {
  ConnectAndPoll();
  host.log.clear();
  host.CloseLink();
  // Here nobody calls LinkFailed; the engine finds the closed link when the next poll is due. A
  // timer left running would try again every 100 ms for the rest of the second.
  host.Run(1000);
  EXPECT_EQ(RedLines(), (std::vector<std::string>{"-->连接已断开,串口关闭!"}));
  EXPECT_TRUE(host.messages.empty());
  EXPECT_FALSE(host.TimerRunning(TouchTimer::Poll));
}

TEST_F(TouchEngineTest, LeavingTouchModeWhilePollingDisconnects) {
  ConnectAndPoll();
  // No time passes after this call, so the disconnect frame, the closing of the port and the
  // stopping of both timers must all happen inside it.
  engine.LeaveTouchMode();
  EXPECT_EQ(host.linkEvents, (std::vector{TouchLinkEvent::Connected, TouchLinkEvent::Disconnected}));
  EXPECT_EQ(host.sent.back().bytes, kDisconnect);
  EXPECT_FALSE(host.LinkOpen());
  EXPECT_EQ(RedLines().back(), "-->连接已断开,串口关闭!");
  EXPECT_FALSE(engine.TouchActive());
  EXPECT_FALSE(engine.TouchPolling());
  EXPECT_FALSE(host.TimerRunning(TouchTimer::Poll));
  EXPECT_FALSE(host.TimerRunning(TouchTimer::Link));
}

// Connecting, waiting for the target, or stalled at either: leaving the
// mode gives the port up, and the next connect in touch mode connects.
TEST_F(TouchEngineTest, LeavingTouchModeBeforePollingClosesTheLink) {
  struct Case {
    const char* what;
    bool answersConnect;
    bool targetAnswers;
    std::uint32_t runMs;
  };
  // A silent board stalls 1020 ms after the click, the 10 ms pause and 101 ticks, so 100 ms is
  // still waiting and 1300 ms is past it. The two target rows stand on either side of the second
  // wait in the same way.
  const Case cases[] = {
      {"waiting for the board", false, true, 100},
      {"stalled at the board", false, true, 1300},
      {"waiting for the target", true, false, 100},
      {"stalled at the target", true, false, 1400},
  };
  for (const Case& c : cases) {
    FakeTouchHost h;
    TouchEngine e(h);
    ScriptedBoard b;
    b.answersConnect = c.answersConnect;
    if (!c.targetAnswers) b.targetStatus.reset();
    h.engine = &e;
    // Holds the board by reference, so the answers switched on further down reach the same host
    // and engine.
    h.board = [&b](const Bytes& f, std::uint32_t baud) { return b.Answer(f, baud); };
    h.onOpen = [&b](std::uint32_t baud) { return b.Opened(baud); };
    e.EnterTouchMode();
    e.ConnectClicked();
    h.Run(c.runMs);
    // Makes sure the row really reached its state: port open, not yet polling. Without this the
    // checks after leaving could pass for a session that had ended by itself.
    ASSERT_TRUE(h.LinkOpen()) << c.what;
    ASSERT_FALSE(e.TouchPolling()) << c.what;
    e.LeaveTouchMode();
    EXPECT_FALSE(h.LinkOpen()) << c.what;
    EXPECT_EQ(h.sent.back().bytes, kDisconnect) << c.what;
    EXPECT_EQ(h.Panel(), TouchPanelState::Idle) << c.what;
    EXPECT_FALSE(e.TouchActive()) << c.what;
    EXPECT_FALSE(h.TimerRunning(TouchTimer::Link)) << c.what;
    // Lets time pass so that a timer left behind would show itself with a message.
    h.Run(50);
    EXPECT_TRUE(h.messages.empty()) << c.what;

    // Back in touch mode, 连接 connects.
    b.answersConnect = true;
    b.targetStatus = 0;
    e.EnterTouchMode();
    const std::size_t opens = h.opens.size();
    e.ConnectClicked();
    h.Run(300);
    // A full connection opens the port twice, at 1200 and then at 115200 baud. One open would mean
    // that the engine had stopped at the board.
    EXPECT_EQ(h.opens.size(), opens + 2) << c.what;
    EXPECT_TRUE(e.TouchPolling()) << c.what;
  }
}

TEST_F(TouchEngineTest, LeavingTouchModeDuringAPauseCancelsIt) {
  engine.ConnectClicked();
  // The port is not open yet, as the 10 ms pause has just begun. Running on for 100 ms shows that
  // the delayed open was dropped.
  engine.LeaveTouchMode();
  host.Run(100);
  EXPECT_TRUE(host.opens.empty());
  EXPECT_FALSE(engine.TouchActive());
}

TEST_F(TouchEngineTest, AdapterRemovedWhilePolling) {
  ConnectAndPoll();
  const auto logged = host.log.size();
  engine.AdapterRemoved();
  EXPECT_FALSE(host.LinkOpen());
  EXPECT_EQ(host.Panel(), TouchPanelState::Idle);
  EXPECT_FALSE(engine.TouchPolling());
  EXPECT_FALSE(engine.State().TouchRunning);
  EXPECT_FALSE(host.TimerRunning(TouchTimer::Poll));
  EXPECT_EQ(host.log.size(), logged);  // the device handler logs the removal
}

TEST_F(TouchEngineTest, ExportWritesOpensAndNamesTheFile) {
  ConnectAndPoll();
  engine.ExportTouchConfig();
  ASSERT_EQ(host.exported.size(), 1u);
  // One line for each reported channel with its threshold, padded to three places: 8, 64 and 250
  // as the board sent them. Every line ends in a backslash and CR LF, since they form one macro.
  EXPECT_EQ(host.exported[0],
            "  #define KEY_SEQ       \\\r\n  {TS_CH0 ,   8 },      \\\r\n  {TS_CH5 ,  64 },      \\\r\n"
            "  {TS_CH12, 250 },      \\\r\n");
  EXPECT_EQ(host.opened, (std::vector<std::string>{"/tmp/x/Touchconfig.TXT"}));
  EXPECT_EQ(host.log.back().text, "-->灵敏度配置参数已导出：/tmp/x/Touchconfig.TXT");
}

TEST_F(TouchEngineTest, ExportThatCannotBeWrittenSaysWhere) {
  ConnectAndPoll();
  // The result holds success, path and reason. On failure the path still has to reach both the log
  // and the message box, and the file must not be opened.
  host.exportResult = {false, "/usr/bin/Touchconfig.TXT", "Permission denied"};
  engine.ExportTouchConfig();
  EXPECT_TRUE(host.opened.empty());
  EXPECT_EQ(RedLines().back(), "-->灵敏度配置参数导出失败：/usr/bin/Touchconfig.TXT");
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_NE(host.messages[0].find("/usr/bin/Touchconfig.TXT"), std::string::npos);
}

TEST_F(TouchEngineTest, ExportWithoutATouchConnectionDoesNothing) {
  // The fixture has entered touch mode but made no connection, and that alone is not enough to
  // export.
  engine.ExportTouchConfig();
  EXPECT_TRUE(host.exported.empty());
  EXPECT_TRUE(host.opened.empty());
}

TEST_F(TouchEngineTest, ClicksDuringThePauseWaitForIt) {
  engine.ConnectClicked();
  // The click is kept until the pause is over: nothing opens after 9 ms, and at 10 ms the port
  // opens and the disconnect goes out at once.
  engine.ConnectClicked();  // a double click: the second one disconnects after the open
  host.Run(9);
  EXPECT_TRUE(host.opens.empty());
  host.Run(1);
  ASSERT_EQ(host.opens.size(), 1u);
  EXPECT_EQ(host.sent.back().bytes, kDisconnect);
  host.Run(10);
  EXPECT_FALSE(host.LinkOpen());
}

TEST_F(TouchEngineTest, BytesAreIgnoredUnlessTouchIsActive) {
  host.Deliver(TouchReport(0x81, {5}), host.now);
  const Bytes frame = TouchReport(0x81, {5});
  // Hands the frame straight to the engine as well, so the result does not depend on whether the
  // host passes bytes on. Entering the mode without connecting leaves the channel count at 0.
  engine.OnBytes(frame);
  EXPECT_EQ(engine.State().TouchChannelCount, 0);
}

}  // namespace
}  // namespace nrflash
