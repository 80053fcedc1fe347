// SPDX-License-Identifier: MIT
// The simulated touch board driven byte by byte on a fake clock; its answers
// are read back through the tool's own receive side.
#include "sim/TouchBoardPeer.h"

#include <gtest/gtest.h>

#include <functional>

#include "sim/LineRate.h"
#include "tests/support/FakeTouchHost.h"
#include "touch/TouchReceiver.h"

namespace nrflash::sim::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr SimMicros kMs = 1000;

// Requests are 0x55, a length, the command and a check byte, which is the XOR of everything after
// 0x55: here 0x01 ^ 0x11 = 0x10.
const Bytes kConnect{0x55, 0x01, 0x11, 0x10};
const Bytes kDisconnect{0x55, 0x01, 0x22, 0x23};
const Bytes kPoll{0x55, 0x01, 0x0A, 0x0B};
const Bytes kStop{0x55, 0x01, 0x05, 0x04};
const Bytes kRun{0x55, 0x01, 0x04, 0x05};

// A board with its own fake clock. Time moves only in Advance; Send hands over all its bytes at
// the same instant.
struct Board {
  explicit Board(TouchSimOptions o = {}) : peer(std::move(o)) {}

  // The tool sends `bytes` at `baud`, starting `now`; returns what the board sends.
  std::vector<Transmission> Send(const Bytes& bytes, std::uint32_t baud) {
    // Remembered for Advance, which keeps telling the board this rate until a test changes it.
    lineBaud = baud;
    std::vector<Transmission> out;
    for (std::uint8_t b : bytes) {
      PeerActions a = peer.Receive(b, baud, now);
      hungUp = hungUp || a.hangUp;
      for (Transmission& t : a.transmissions) out.push_back(std::move(t));
    }
    return out;
  }
  // Jumps from one wake-up to the next instead of stepping through time. A wake-up exactly at the
  // end still runs.
  std::vector<Transmission> Advance(SimMicros us) {
    std::vector<Transmission> out;
    const SimMicros end = now + us;
    while (true) {
      const auto wake = peer.NextWakeUp();
      if (!wake || *wake > end) break;
      // A wake-up that is already past must not turn the clock back.
      now = std::max(now, *wake);
      // The rate is passed on before the tick because the board holds its target report until the
      // tool listens at 115200.
      peer.LineRate(lineBaud, now);
      PeerActions a = peer.Tick(now);
      hungUp = hungUp || a.hangUp;
      for (Transmission& t : a.transmissions) out.push_back(std::move(t));
      // A tick that did nothing and left the same wake-up would repeat forever at this instant.
      // That happens while the target report waits for the tool's rate, so leave the loop and let
      // the time pass.
      if (a.transmissions.empty() && !a.hangUp && peer.NextWakeUp() == wake) break;
    }
    now = end;
    return out;
  }
  // Connect and wait for the target: the board is polled from then on.
  void ConnectToTarget() {
    ASSERT_EQ(Send(kConnect, 1200).size(), 1u);
    // Without this change the board would hold back the report expected next.
    lineBaud = 115200;  // the tool reopens its port
    ASSERT_EQ(Advance(300 * kMs).size(), 1u);
    ASSERT_TRUE(peer.TargetConnected());
  }
  // Feeds the board's answer through the tool's receive side.
  void Receive(const std::vector<Transmission>& sent) {
    // Due times and rates are ignored here: the receiver gets the plain bytes in order.
    for (const Transmission& t : sent)
      for (std::uint8_t b : t.bytes) receiver.Receive(b, state);
  }

  TouchBoardPeer peer;
  SimMicros now = 0;
  std::uint32_t lineBaud = 1200;  // what the tool set on the line
  bool hungUp = false;
  TouchState state;
  TouchReceiver receiver;
};

TEST(TouchBoardPeer, ConnectAt1200ThenReportsTheTargetAt115200) {
  Board b;
  const auto ack = b.Send(kConnect, 1200);
  ASSERT_EQ(ack.size(), 1u);
  EXPECT_EQ(ack[0].bytes, (Bytes{0xAA, 0x02, 0x80, 0x00, 0x82}));
  // The acknowledgement still goes out at the old rate, although the board has already switched to
  // the new one for what follows.
  EXPECT_EQ(ack[0].baud, 1200u);
  EXPECT_EQ(b.peer.Baud(), 115200u);
  EXPECT_TRUE(b.Advance(100 * kMs).empty());  // connecting to the target takes a while
  // The report waits for the tool to listen at 115200.
  EXPECT_TRUE(b.Advance(900 * kMs).empty());
  // Only the tool's rate changes here. The connection time has long passed, so the held report
  // comes out within the next 200 ms.
  b.lineBaud = 115200;
  const auto target = b.Advance(200 * kMs);
  ASSERT_EQ(target.size(), 1u);
  EXPECT_EQ(target[0].bytes, (Bytes{0xAA, 0x02, 0x80, 0x00, 0x82}));
  EXPECT_EQ(target[0].baud, 115200u);
  EXPECT_TRUE(b.peer.TargetConnected());
}

TEST(TouchBoardPeer, PollAnswerFillsTheToolsState) {
  TouchSimOptions o;
  o.channels = {0, 5, 12};
  Board b(o);
  b.ConnectToTarget();
  // No tool logic runs in this fixture, so the test sets the running state by hand.
  b.state.TouchRunning = true;
  const auto answer = b.Send(kPoll, 115200);
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer[0].baud, 115200u);
  b.Receive(answer);
  EXPECT_EQ(b.state.TouchChannelCount, 3);
  // The map goes from slot to channel: slot 1 holds channel 5. Thresholds and base values in the
  // tool's state are indexed by channel, whereas the board's Thresholds() goes by slot.
  EXPECT_EQ(b.state.TouchChannelMap[1], 5);
  EXPECT_EQ(b.state.TouchThreshold[5], 70);
  EXPECT_GT(b.state.TouchBase[12], 1000);
  EXPECT_GT(b.state.TouchRefBase, 1400);
  // Every frame of the answer was whole and correct.
  EXPECT_EQ(b.state.framesApplied, 8u);
  // Nothing is left over in the receiver, so the answer ended exactly at a frame boundary.
  EXPECT_EQ(b.receiver.RxCount(), 0u);
}

TEST(TouchBoardPeer, KeysAreTouchedOneAfterAnotherAndThresholdsDecide) {
  TouchSimOptions o;
  o.channels = {3, 7};
  o.idleResetMs = 0;  // no polls in between here
  Board b(o);
  b.ConnectToTarget();
  std::uint32_t seen = 0;
  // Samples 4 s in 100 ms steps, long enough for both keys to get their turn.
  for (int i = 0; i < 40; ++i) {
    b.Advance(100 * kMs);
    const auto v = b.peer.ValuesAt(b.now);
    for (std::size_t s = 0; s < 2; ++s)
      if ((v.keyBits >> s) & 1) {
        // A touch lowers the current value below the base, and the key bit may be set only when
        // that drop exceeds the slot's threshold.
        EXPECT_GT(v.base[s] - v.current[s], b.peer.Thresholds()[s]);
        seen |= 1u << s;
      }
  }
  // Binary 11: each of the two slots was seen touched at least once.
  EXPECT_EQ(seen, 3u);

  // A threshold above any touch: that key never counts as touched again.
  b.Send({0x55, 0x04, 0x03, 0x00, 0x03, 0xE8, 0x07 ^ 0x00 ^ 0x03 ^ 0xE8}, 115200);
  // The two value bytes come high byte first: 0x03E8 is 1000.
  EXPECT_EQ(b.peer.Thresholds()[0], 1000);
  for (int i = 0; i < 40; ++i) {
    b.Advance(100 * kMs);
    EXPECT_EQ(b.peer.ValuesAt(b.now).keyBits & 1u, 0u);
  }
}

TEST(TouchBoardPeer, StopFreezesRunThaws) {
  TouchSimOptions o;
  // Otherwise the seconds without a poll could count as idle and drop the connection.
  o.idleResetMs = 0;
  Board b(o);
  b.ConnectToTarget();
  b.Advance(700 * kMs);
  b.Send(kStop, 115200);
  // Whole answers are compared, so a change in any reported value would show.
  const Bytes frozen = b.peer.PollAnswer(b.now);
  b.Advance(3000 * kMs);
  EXPECT_EQ(b.peer.PollAnswer(b.now), frozen);
  b.Send(kRun, 115200);
  // The values need time to move on before the answer can differ.
  b.Advance(2000 * kMs);
  EXPECT_NE(b.peer.PollAnswer(b.now), frozen);
}

TEST(TouchBoardPeer, DisconnectIsAcknowledgedAndTheBoardListensAt1200Again) {
  Board b;
  b.ConnectToTarget();
  const auto ack = b.Send(kDisconnect, 115200);
  ASSERT_EQ(ack.size(), 1u);
  EXPECT_EQ(ack[0].baud, 115200u);
  EXPECT_EQ(b.peer.Baud(), 1200u);
  EXPECT_FALSE(b.peer.TargetConnected());
  // The rate is right this time; the poll goes unanswered because no target is connected.
  EXPECT_TRUE(b.Send(kPoll, 1200).empty());
  EXPECT_EQ(b.Send(kConnect, 1200).size(), 1u);
}

TEST(TouchBoardPeer, BytesAtTheWrongRateAreNotUnderstood) {
  Board b;
  EXPECT_TRUE(b.Send(kConnect, 115200).empty());
  EXPECT_EQ(b.peer.Counters().garbledIn, 4u);
  // The garbled bytes leave nothing behind that disturbs a proper connect afterwards.
  b.ConnectToTarget();
  EXPECT_TRUE(b.Send(kPoll, 1200).empty());
}

TEST(TouchBoardPeer, AnswersTakeTheLinesTime) {
  TouchSimOptions o;
  o.emulateWireTime = true;
  Board b(o);
  // Send passes all four bytes at time 0, so the board itself has to add the request's line time.
  // Nine bytes at about 8.33 ms each give roughly 75 ms.
  const auto ack = b.Send(kConnect, 1200);
  ASSERT_EQ(ack.size(), 1u);
  // The request's 4 bytes and the answer's 5 at 1200 baud.
  EXPECT_GE(ack[0].dueAt, WireMicros(4, 1200) + WireMicros(5, 1200));
}

// Boards for threshold writes the tool cannot confirm, and one that
// answers a poll the moment it is read.
TEST(TouchBoardPeer, ThresholdWritesIgnoredUnreportedAndAnAnswerAtOnce) {
  // 0x012C is 300, and the leading 0x07 in the check is length 0x04 ^ command 0x03.
  const Bytes write5{0x55, 0x04, 0x03, 0x01, 0x01, 0x2C, 0x07 ^ 0x01 ^ 0x01 ^ 0x2C};  // slot 1 = TP5: 300
  struct Case {
    const char* what;
    std::function<void(TouchSimOptions&)> set;
    std::int32_t held;  // TP5's threshold on the board after the write
    bool reported;      // TP5 in the threshold report
  };
  const Case cases[] = {
      {"takes writes", [](TouchSimOptions&) {}, 300, true},
      {"ignores writes", [](TouchSimOptions& o) { o.ignoreThresholdWrites = true; }, 70, true},
      {"leaves TP5 out", [](TouchSimOptions& o) { o.unreportedThresholds = {5}; }, 300, false},
  };
  for (const Case& c : cases) {
    TouchSimOptions o;
    o.channels = {0, 5, 12};
    o.pollWorkUs = 0;
    c.set(o);
    Board b(o);
    b.ConnectToTarget();
    b.state.TouchRunning = true;
    // A marker no case expects from the board: if it is still there after the poll, TP5 was not in
    // the report.
    b.state.TouchThreshold[5] = -1;
    // A write gets no reply whether or not the board takes it, so the tool can learn the result
    // only from a later poll.
    EXPECT_TRUE(b.Send(write5, 115200).empty()) << c.what;
    EXPECT_EQ(b.peer.Thresholds()[1], c.held) << c.what;
    const auto answer = b.Send(kPoll, 115200);
    ASSERT_EQ(answer.size(), 1u) << c.what;
    EXPECT_EQ(answer[0].dueAt, b.now) << c.what;  // no wire time, no work: at once
    b.Receive(answer);
    EXPECT_EQ(b.state.TouchThreshold[5], c.reported ? c.held : -1) << c.what;
    // The write to slot 1 must leave the neighbouring slot at its own value in every case.
    EXPECT_EQ(b.state.TouchThreshold[12], 80) << c.what;
    // Leaving TP5 out shortens no frame count: the report still comes, just without that channel.
    EXPECT_EQ(b.state.framesApplied, 8u) << c.what;
  }
}

TEST(TouchBoardPeer, ScriptedFaults) {
  {
    TouchSimOptions o;
    o.silent = true;
    Board b(o);
    EXPECT_TRUE(b.Send(kConnect, 1200).empty());
    EXPECT_TRUE(b.Advance(2000 * kMs).empty());
  }
  {
    TouchSimOptions o;
    o.refuseTarget = true;
    Board b(o);
    b.Send(kConnect, 1200);
    b.lineBaud = 115200;
    const auto report = b.Advance(1000 * kMs);
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0].bytes, (Bytes{0xAA, 0x02, 0x80, 0x01, 0x83}));
    EXPECT_EQ(b.peer.Baud(), 1200u);
  }
  {
    TouchSimOptions o;
    // Polls count from 1, so the first two are answered and the third hangs up.
    o.hangUp = TouchHangUpPoint{TouchHangUpPoint::Step::Poll, 3};
    Board b(o);
    b.ConnectToTarget();
    EXPECT_EQ(b.Send(kPoll, 115200).size(), 1u);
    EXPECT_EQ(b.Send(kPoll, 115200).size(), 1u);
    EXPECT_TRUE(b.Send(kPoll, 115200).empty());
    EXPECT_TRUE(b.hungUp);
  }
  {
    TouchSimOptions o;
    o.hangUp = TouchHangUpPoint{TouchHangUpPoint::Step::Target, 0};
    Board b(o);
    // The connect alone does not trigger this one: the hang-up takes the place of the later target
    // report, so it shows up in Advance.
    b.Send(kConnect, 1200);
    b.lineBaud = 115200;
    EXPECT_TRUE(b.Advance(1000 * kMs).empty());
    EXPECT_TRUE(b.hungUp);
  }
}

TEST(TouchBoardPeer, AnIdleBoardGoesBackTo1200) {
  TouchSimOptions o;
  o.idleResetMs = 500;
  Board b(o);
  b.ConnectToTarget();
  // 600 ms without a poll is past the 500 ms allowed.
  b.Advance(600 * kMs);
  EXPECT_FALSE(b.peer.TargetConnected());
  EXPECT_EQ(b.peer.Baud(), 1200u);
}

TEST(TouchSimOptions, ChannelListsAndHangUpPoints) {
  EXPECT_EQ(ParseTouchChannels("0,5,12"), (std::vector<std::uint8_t>{0, 5, 12}));
  EXPECT_EQ(ParseTouchChannels("23"), (std::vector<std::uint8_t>{23}));
  // Channels end at 23, and a repeated, empty, negative or non-numeric entry refuses the whole
  // list.
  for (const char* bad : {"24", "1,1", "1,", "a", "1,,2", "-1"}) EXPECT_FALSE(ParseTouchChannels(bad)) << bad;
  EXPECT_EQ(ParseTouchHangUpPoint("connect"), (TouchHangUpPoint{TouchHangUpPoint::Step::Connect, 0}));
  EXPECT_EQ(ParseTouchHangUpPoint("poll:7"), (TouchHangUpPoint{TouchHangUpPoint::Step::Poll, 7}));
  // A poll number must be at least 1, and the chip simulator's "handshake" step is not one of the
  // board's.
  for (const char* bad : {"poll:0", "poll:", "handshake", "poll:x"}) EXPECT_FALSE(ParseTouchHangUpPoint(bad)) << bad;
}

}  // namespace
}  // namespace nrflash::sim::test
