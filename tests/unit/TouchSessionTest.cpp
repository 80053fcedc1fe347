// SPDX-License-Identifier: MIT
// The touch session file (write, read, refuse) and its replay through the
// receiver: a recorded session replays to the same table, state and signal
// figures as the live one.
#include "touch/TouchReplay.h"

#include <gtest/gtest.h>

#include "tests/support/FakeTouchHost.h"
#include "touch/TouchTuning.h"

namespace nrflash {
namespace {

using test::Bytes;
using test::FakeTouchHost;
using test::RecordingTable;
using test::TouchReport;

// Checks the text form of a touch session and the replay built on it. A recorder turns opens,
// closes, sends and received bytes into lines of text, ParseTouchSession turns that text back into
// events, and TouchReplay plays the events and calls a listener at the polls. The two long replay
// tests run a live engine against a simulated board, record the traffic and compare the replayed
// state with the live one. Their listeners read that state through a pointer to the replay, which
// must be set before AdvanceTo.
TEST(TouchSessionFile, WritesAndReadsEveryEvent) {
  std::string text;
  TouchSessionRecorder rec([&text](std::string_view t) { text += t; });
  const Bytes connect{0x55, 0x01, 0x11, 0x10};
  rec.Opened(0, 1200);
  rec.Sent(3, connect);
  rec.Received(40, Bytes{0xAA, 0x02, 0x80, 0x00, 0x82});
  rec.Closed(41);
  rec.Received(30, Bytes(1500, 0x5A));  // a clock that stepped back; a chunk over 1024 bytes
  const std::string head = "nrflash-touch-session 1\n0 open 1200\n3 tx 55011110\n40 rx AA02800082\n41 close\n";
  EXPECT_EQ(text.substr(0, head.size()), head);
  const TouchSessionParse p = ParseTouchSession(text);
  ASSERT_TRUE(p.Ok()) << p.error;
  // Fatal on a mismatch, because the checks below index the events.
  ASSERT_EQ(p.events.size(), 6u);
  EXPECT_EQ(p.events[1], (TouchSessionEvent{3, TouchSessionEventKind::Tx, 0, connect}));
  EXPECT_EQ(p.events[0].baud, 1200u);
  // The recorder was handed time 30 after 41 and wrote 41: the parser refuses a time that goes
  // backwards, so an unclamped line would make the whole file unreadable.
  EXPECT_EQ(p.events[4].ms, 41u);
  // The 1500 bytes come back as two events, 1024 + 476, because the parser accepts at most 1024
  // bytes in one event.
  EXPECT_EQ(p.events[4].bytes.size(), 1024u);
  EXPECT_EQ(p.events[5].bytes.size(), 476u);
}

// Only the rx line yields an event. The carriage returns must be dropped before the hex is read,
// or they would count as digits.
TEST(TouchSessionFile, ReadsCommentsBlankLinesCrLfAndLowerCase) {
  const TouchSessionParse p = ParseTouchSession("nrflash-touch-session 1\r\n# shared by a colleague\r\n\r\n5 rx aa0b\r\n");
  ASSERT_TRUE(p.Ok()) << p.error;
  ASSERT_EQ(p.events.size(), 1u);
  EXPECT_EQ(p.events[0].bytes, (Bytes{0xAA, 0x0B}));
}

struct BadFile {
  const char* text;
  std::size_t line;
  const char* why;
};

TEST(TouchSessionFile, RefusesBadFilesWithLineAndReason) {
  // "1 rx " plus 4096 digits is 4101 characters, so the line limit applies before the digits
  // matter.
  const std::string longLine = "nrflash-touch-session 1\n1 rx " + std::string(4096, 'A') + "\n";
  // 2050 digits are 1025 bytes, one over the event limit, while the line of 2055 characters stays
  // within the line limit. This keeps the two refusals apart.
  const std::string tooMany = "nrflash-touch-session 1\n1 rx " + std::string(2050, 'A') + "\n";
  const BadFile cases[] = {
      {"", 1, "empty file"},
      {"PK\x03\x04 zip", 1, "not a touch session file"},
      {"nrflash-touch-session 2\n", 1, "format version 2 is not supported (this tool reads 1)"},
      {"nrflash-touch-session x\n", 1, "not a touch session file"},
      {"nrflash-touch-session 1\nrx AA\n", 2, "expected a time in milliseconds first"},
      {"nrflash-touch-session 1\n-5 rx AA\n", 2, "expected a time in milliseconds first"},
      {"nrflash-touch-session 1\n99999999999999999999999 rx AA\n", 2, "expected a time in milliseconds first"},
      {"nrflash-touch-session 1\n1 rx AAB\n", 2, "expected an even number of hex digits"},
      {"nrflash-touch-session 1\n1 rx \n", 2, "expected an even number of hex digits"},
      {"nrflash-touch-session 1\n1 tx GG\n", 2, "not a hex digit"},
      {"nrflash-touch-session 1\n1 open 0\n", 2, "expected a baud rate after 'open'"},
      {"nrflash-touch-session 1\n1 close now\n", 2, "unexpected text at the end of the line"},
      {"nrflash-touch-session 1\n1 poke AA\n", 2, "unknown event 'poke'"},
      {"nrflash-touch-session 1\n9 rx AA\n8 rx AA\n", 3, "time goes backwards"},
      {longLine.c_str(), 2, "line longer than 4096 characters"},
      {tooMany.c_str(), 2, "more than 1024 bytes in one event"},
  };
  // A refused file gives no events at all, even when earlier lines were good: in the "time goes
  // backwards" case the event at 9 is dropped as well.
  for (const BadFile& c : cases) {
    const TouchSessionParse p = ParseTouchSession(c.text);
    EXPECT_FALSE(p.Ok()) << c.text;
    EXPECT_EQ(p.errorLine, c.line) << c.why;
    EXPECT_EQ(p.error, c.why);
    EXPECT_TRUE(p.events.empty());
  }
}

// A board whose TP0 is touched every fourth second, with a little noise on
// every channel, and whose thresholds follow the tool's writes.
struct TouchingBoard {
  int polls = 0;
  // Indexed by slot, not by TP: the channel list the board reports puts TP0, TP5 and TP12 in slots
  // 0, 1 and 2.
  std::array<std::uint16_t, 3> thresholds{60, 70, 80};
  bool ignoresWrites = false;

  // Returns the bytes the board sends back for one frame; empty means silence. The last byte of a
  // frame is the XOR of those after the first, as in 0x01 ^ 0x0A = 0x0B for the poll.
  Bytes Answer(const Bytes& f, std::uint32_t baud) {
    if (f == Bytes{0x55, 0x01, 0x11, 0x10} && baud == 1200) return TouchReport(0x80, {0x00});
    // f[3] is the slot and f[4], f[5] the value, high byte first: 95 arrives as 0x00, 0x5F. The
    // write gets no reply of its own; the new value shows up in the next poll's 0x85 report.
    if (f.size() == 7 && f[2] == 0x03 && f[3] < 3 && !ignoresWrites) thresholds[f[3]] = static_cast<std::uint16_t>(f[4] * 256 + f[5]);
    if (f == Bytes{0x55, 0x01, 0x0A, 0x0B} && baud == 115200) {
      ++polls;
      // 10 of every 40 polls are touched, those whose count modulo 40 is 30 to 39.
      const bool touched = polls % 40 >= 30;
      auto cur = [&](int slot) {
        // Runs from -2 to 2 and depends only on the poll count and slot, so each run of the test
        // sees the same values.
        const int noise = (polls * 7 + slot * 3) % 5 - 2;
        // A touch lowers the reading. With the base at 1000 (0x03E8), the difference is the noise
        // alone, or 148 to 152 on a touched slot 0, well above its starting threshold of 60.
        return static_cast<std::uint16_t>(1000 - noise - (slot == 0 && touched ? 150 : 0));
      };
      // One poll is answered by eight reports back to back, 0x81 to 0x88, in a single run of
      // bytes.
      Bytes out;
      for (const Bytes& part :
           {TouchReport(0x81, {3}), TouchReport(0x82, {3, 0, 5, 12}),
            TouchReport(0x83, {3, 0, 0x03, 0xE8, 1, 0x03, 0xE8, 2, 0x03, 0xE8}),
            TouchReport(0x84, {3, 0, std::uint8_t(cur(0) >> 8), std::uint8_t(cur(0)), 1, std::uint8_t(cur(1) >> 8),
                               std::uint8_t(cur(1)), 2, std::uint8_t(cur(2) >> 8), std::uint8_t(cur(2))}),
            TouchReport(0x85, {3, 0, std::uint8_t(thresholds[0] >> 8), std::uint8_t(thresholds[0]), 1,
                               std::uint8_t(thresholds[1] >> 8), std::uint8_t(thresholds[1]), 2,
                               std::uint8_t(thresholds[2] >> 8), std::uint8_t(thresholds[2])}),
            TouchReport(0x86, {0x04, 0x00}), TouchReport(0x87, {0x03, 0xFF}),
            TouchReport(0x88, {0, 0, 0, std::uint8_t(touched ? 1 : 0)})})
        out.insert(out.end(), part.begin(), part.end());
      return out;
    }
    if (f == Bytes{0x55, 0x01, 0x22, 0x23}) return TouchReport(0x80, {0x00});
    return {};
  }
};

struct TuningListener : TouchReplayListener {
  const TouchReplay* replay = nullptr;
  TouchTuning tuning;
  int polls = 0;
  void Polled(std::uint64_t) override {
    ++polls;
    tuning.AddPoll(replay->State());
  }
};

TEST(TouchReplay, ARecordedSessionReplaysToTheLiveTableAndFigures) {
  TouchingBoard board;
  FakeTouchHost host;
  RecordingTable liveTable;
  TouchEngine engine(host);
  host.engine = &engine;
  host.outputMs = 1;
  host.board = [&board](const Bytes& f, std::uint32_t baud) { return board.Answer(f, baud); };
  host.onOpen = [](std::uint32_t baud) { return baud == 115200 ? TouchReport(0x80, {0x00}) : Bytes{}; };

  // The live session, recorded as a host records it.
  std::string file;
  TouchSessionRecorder rec([&file](std::string_view t) { file += t; });
  TouchTuning liveTuning;
  host.onReceived = [&](std::uint32_t at, std::uint8_t b) { rec.Received(at, std::span<const std::uint8_t>(&b, 1)); };
  // How much of each host list is already in the file, so that a flush adds only what is new.
  std::size_t sentSeen = 0, opensSeen = 0, closesSeen = 0;
  auto flush = [&] {
    // Opens, closes and sends in the order they happened, then the poll's sample.
    for (; opensSeen < host.opens.size(); ++opensSeen) rec.Opened(host.opens[opensSeen].first, host.opens[opensSeen].second);
    for (; closesSeen < host.closes.size(); ++closesSeen) rec.Closed(host.closes[closesSeen]);
    for (; sentSeen < host.sent.size(); ++sentSeen) rec.Sent(host.sent[sentSeen].at, host.sent[sentSeen].bytes);
  };
  engine.EnterTouchMode();
  engine.ConnectClicked();
  int livePolls = 0;
  for (int ms = 0; ms < 9000; ++ms) {
    // Counts steps in which the poll count changed, so the total matches the replay's only while
    // no 1 ms step holds two polls.
    const int before = host.polls;
    host.Run(1);
    flush();
    if (host.polls != before) {
      ++livePolls;
      liveTuning.AddPoll(engine.State());
    }
    if (ms == 3000) engine.WriteTouchThreshold(12, 95);
    if (ms == 5000) engine.StopClicked();
    if (ms == 5600) engine.RunClicked();
  }
  engine.ConnectClicked();  // disconnect
  // Gives the disconnect time to play out; the flush after it records what the loop could no
  // longer see.
  host.Run(30);
  flush();
  ASSERT_GT(livePolls, 80);
  ASSERT_EQ(engine.State().TouchThreshold[12], 95);

  const TouchSessionParse parsed = ParseTouchSession(file);
  ASSERT_TRUE(parsed.Ok()) << parsed.error << " at line " << parsed.errorLine;
  RecordingTable replayTable;
  TuningListener listener;
  TouchReplay replay(parsed.events, listener);
  listener.replay = &replay;
  replay.AdvanceTo(replay.Duration());
  EXPECT_TRUE(replay.Done());
  replayTable.Show(replay.State());
  liveTable.Show(engine.State());
  // Guards the table comparisons below, which two empty tables would also pass.
  EXPECT_GT(liveTable.textSets, 0);

  EXPECT_EQ(listener.polls, livePolls);
  EXPECT_EQ(replayTable.text, liveTable.text);
  EXPECT_EQ(replayTable.colour, liveTable.colour);
  EXPECT_EQ(replayTable.editable, liveTable.editable);
  const TouchState& live = engine.State();
  const TouchState& played = replay.State();
  EXPECT_EQ(played.TouchThreshold, live.TouchThreshold);
  EXPECT_EQ(played.TouchBase, live.TouchBase);
  EXPECT_EQ(played.TouchCurrent, live.TouchCurrent);
  EXPECT_EQ(played.TouchKeyBits, live.TouchKeyBits);
  EXPECT_EQ(played.framesApplied, live.framesApplied);
  for (int tp : {0, 5, 12}) {
    const TouchChannelTuning a = liveTuning.Channel(tp), b = listener.tuning.Channel(tp);
    EXPECT_EQ(a.noise, b.noise) << tp;
    EXPECT_EQ(a.touchedSamples, b.touchedSamples) << tp;
    EXPECT_EQ(a.Suggested(), b.Suggested()) << tp;
  }
  EXPECT_TRUE(liveTuning.Channel(0).Suggested().has_value());  // TP0 was touched
  // TP5 only moves by the noise, far below its threshold of 70, so it has no touched samples to
  // suggest from.
  EXPECT_FALSE(liveTuning.Channel(5).Suggested().has_value());
}

// What the views sample at a poll.
struct PollSample {
  std::array<std::int32_t, kTouchChannels> threshold, base, current;
  std::uint32_t keyBits, frames;
  bool running;
  friend bool operator==(const PollSample&, const PollSample&) = default;
};

PollSample SampleAt(const TouchState& s) {
  // The order must follow the fields of PollSample: threshold, base and current share one type, so
  // a swap would still compile.
  return {s.TouchThreshold, s.TouchBase, s.TouchCurrent, s.TouchKeyBits, s.framesApplied, s.TouchRunning};
}

// A board that answers at once, writes and stop / run given right after
// polls (where the views ask for them), the session recorded by the host as
// it happens: the replay passes through the live state at every poll.
TEST(TouchReplay, AFastBoardWithCommandsAfterPollsReplaysPollByPoll) {
  // With writes ignored, the value the tool records on sending differs from the one the board
  // reports next, and the replay has to show both at the right polls.
  for (const bool ignores : {false, true}) {
    TouchingBoard board;
    board.ignoresWrites = ignores;
    FakeTouchHost host;
    RecordingTable liveTable;
    TouchEngine engine(host);
    host.engine = &engine;
    host.replyDelayMs = 0;
    host.outputMs = 1;
    host.board = [&board](const Bytes& f, std::uint32_t baud) { return board.Answer(f, baud); };
    host.onOpen = [](std::uint32_t baud) { return baud == 115200 ? TouchReport(0x80, {0x00}) : Bytes{}; };
    std::string file;
    TouchSessionRecorder rec([&file](std::string_view t) { file += t; });
    host.recorder = &rec;
    std::vector<PollSample> live;
    host.onPolled = [&] {
      // Sampled before the commands below, so a sample never includes the effect of commands given
      // at its own poll.
      live.push_back(SampleAt(engine.State()));
      const std::size_t n = live.size();
      // Gives 93 at poll 3 and 100 at poll 10; poll 10 also stops the board, so a write and a stop
      // fall together.
      if (n % 7 == 3) engine.WriteTouchThreshold(12, static_cast<std::int32_t>(90 + n));
      if (n % 7 == 5) engine.WriteTouchThreshold(0, static_cast<std::int32_t>(50 + n));
      if (n % 23 == 10) engine.StopClicked();
      // Comes three polls after the stop, so it relies on polling going on while stopped.
      if (n % 23 == 13) engine.RunClicked();
    };
    engine.EnterTouchMode();
    engine.ConnectClicked();
    host.Run(6000);
    engine.ConnectClicked();  // disconnect
    host.Run(30);
    ASSERT_GT(live.size(), 50u);
    EXPECT_EQ(host.purgedInput, 0);

    const TouchSessionParse parsed = ParseTouchSession(file);
    ASSERT_TRUE(parsed.Ok()) << parsed.error << " at line " << parsed.errorLine;
    RecordingTable replayTable;
    struct Samples : TouchReplayListener {
      const TouchReplay* replay = nullptr;
      std::vector<PollSample> at;
      void Polled(std::uint64_t) override { at.push_back(SampleAt(replay->State())); }
    } listener;
    TouchReplay replay(parsed.events, listener);
    listener.replay = &replay;
    replay.AdvanceTo(replay.Duration());
    replayTable.Show(replay.State());
    liveTable.Show(engine.State());
    ASSERT_EQ(listener.at.size(), live.size()) << ignores;
    // Stops at the first poll that differs, which is where the replay left the live session.
    for (std::size_t i = 0; i < live.size(); ++i) ASSERT_TRUE(listener.at[i] == live[i]) << "poll " << i << " " << ignores;
    EXPECT_EQ(replayTable.text, liveTable.text);
    EXPECT_EQ(replay.State().TouchThreshold, engine.State().TouchThreshold);
  }
}

TEST(TouchReplay, PlaysAtTheGivenPaceAndIgnoresBytesBeforeAConnect) {
  // The first rx line is a well-formed 0x83 report of base 10 for slot 0 with a matching check
  // byte, so only its place before the connect can keep it out of the state.
  const TouchSessionParse p = ParseTouchSession(
      "nrflash-touch-session 1\n"
      "0 rx AA05830100000A8D\n"  // before the connect: not the touch procedure's
      "10 open 1200\n12 tx 55011110\n100 rx AA02800082\n"
      "150 close\n160 open 115200\n170 rx AA02800082\n"
      "300 tx 55010A0B\n400 tx 55010A0B\n");
  ASSERT_TRUE(p.Ok()) << p.error;
  struct Count : TouchReplayListener {
    std::vector<std::uint64_t> at;
    void Polled(std::uint64_t ms) override { at.push_back(ms); }
  } listener;
  TouchReplay replay(p.events, listener);
  // One millisecond short of the first poll: everything up to the reply at 170 has been played,
  // yet the listener has not been called.
  replay.AdvanceTo(299);
  EXPECT_TRUE(listener.at.empty());
  EXPECT_EQ(replay.NextTime(), 300u);
  EXPECT_EQ(replay.State().TouchBase[0], 0);
  EXPECT_EQ(replay.State().TouchPending, TouchWait::None);  // the target answered
  // Going past the last event at 400 is allowed; both polls are told with their session times, not
  // the time asked for.
  replay.AdvanceTo(1000);
  EXPECT_EQ(listener.at, (std::vector<std::uint64_t>{300, 400}));
  EXPECT_TRUE(replay.Done());
}

}  // namespace
}  // namespace nrflash
