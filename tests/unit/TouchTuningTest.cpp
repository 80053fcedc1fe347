// SPDX-License-Identifier: MIT
// Signal, noise and suggested thresholds; the history ring; threshold
// writes confirmed from the board's reports.
#include "touch/TouchTuning.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "tests/support/FakeTouchHost.h"
#include "touch/TouchHistory.h"
#include "touch/TouchReceiver.h"
#include "touch/TouchThresholdWrites.h"

namespace nrflash {
namespace {

struct Sample {
  std::int32_t difference;
  bool keyBit;
};

struct TuningCase {
  const char* name;
  std::int32_t threshold;
  std::vector<Sample> samples;
  std::int32_t noise;
  std::optional<double> signal;  // none: never touched
  std::optional<double> snr;
  std::optional<std::int32_t> suggested;
  bool low;
};

std::vector<Sample> Repeat(std::initializer_list<Sample> pattern, int times) {
  std::vector<Sample> out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), pattern);
  return out;
}

std::vector<Sample> Join(std::vector<Sample> a, const std::vector<Sample>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class TouchTuningCases : public ::testing::TestWithParam<TuningCase> {};

TEST_P(TouchTuningCases, SignalNoiseAndSuggestion) {
  const TuningCase& c = GetParam();
  TouchTuning tuning(10);
  for (const Sample& s : c.samples) tuning.Add(7, s.difference, c.threshold, s.keyBit);
  const TouchChannelTuning t = tuning.Channel(7);
  EXPECT_TRUE(t.seen);
  EXPECT_EQ(t.noise, c.noise);
  EXPECT_EQ(t.HasSignal(), c.signal.has_value());
  if (c.signal) {
    EXPECT_DOUBLE_EQ(t.signal, *c.signal);
  }
  EXPECT_EQ(t.Snr().has_value(), c.snr.has_value());
  if (c.snr) {
    EXPECT_DOUBLE_EQ(*t.Snr(), *c.snr);
  }
  EXPECT_EQ(t.Suggested(), c.suggested);
  EXPECT_EQ(t.LowSnr(), c.low);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, TouchTuningCases,
    ::testing::Values(
        // A clean channel: a flat line, touches of 120 with the key bit.
        // No spread counts as one count of noise; 75 % of 120 is 90.
        TuningCase{"clean", 60, Join(Repeat({{0, false}}, 20), Repeat({{120, true}}, 5)), 0, 120.0, 120.0, 90, false},
        // A noisy channel: -6..+6 around zero (peak to peak 12), touches of
        // 40: SNR 3.3 is marked, and 3 x 12 = 36 beats 75 % of 40 (30).
        TuningCase{"noisy", 25, Join(Repeat({{-6, false}, {6, false}, {0, false}}, 10), Repeat({{40, true}, {40, true}}, 3)),
                   12, 40.0, 40.0 / 12.0, 36, true},
        // Never touched: noise known, no signal, no SNR, no suggestion.
        TuningCase{"untouched", 50, Repeat({{3, false}, {-2, false}}, 10), 5, std::nullopt, std::nullopt, std::nullopt, false},
        // Above the threshold without the key bit counts as touched: the
        // 100s are signal, not noise (noise stays 2).
        TuningCase{"threshold crossing", 50, Join(Repeat({{1, false}, {-1, false}}, 10), {{100, false}, {80, false}}), 2, 90.0,
                   45.0, 68, false},
        // Only the last N untouched samples count: an old disturbance of
        // 500 has left the 10-sample window.
        TuningCase{"window", 0, Join({{500, false}}, Repeat({{2, false}, {4, false}}, 5)), 2, std::nullopt, std::nullopt,
                   std::nullopt, false}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n)
        if (ch == ' ') ch = '_';
      return n;
    });

TEST(SuggestedThreshold, Rules) {
  EXPECT_EQ(SuggestedThreshold(200, 4), 150);     // 75 % of the signal
  EXPECT_EQ(SuggestedThreshold(200, 60), 180);    // never below 3 x noise
  EXPECT_EQ(SuggestedThreshold(1, 0), 1);         // at least 1
  EXPECT_EQ(SuggestedThreshold(-40, 0), 1);       // a signal that went the wrong way
  EXPECT_EQ(SuggestedThreshold(1e9, 0), 65535);   // the frame carries 16 bits
  EXPECT_EQ(SuggestedThreshold(101, 0), 76);      // rounded: 75.75
}

TEST(TouchTuning, TakesEveryActiveChannelOfAPoll) {
  TouchState s;
  s.TouchChannelCount = 2;
  s.TouchChannelMap[0] = 3;
  s.TouchChannelMap[1] = 30;  // no such channel: skipped
  s.TouchBase[3] = 1000;
  s.TouchCurrent[3] = 900;
  s.TouchKeyBits = 1;
  TouchTuning t;
  t.AddPoll(s);
  ASSERT_EQ(t.Channels().size(), 1u);
  EXPECT_EQ(t.Channel(3).touchedSamples, 1u);
  EXPECT_DOUBLE_EQ(t.Channel(3).signal, 100.0);
}

TEST(TouchHistory, KeepsTheNewestWithinItsCapacity) {
  TouchHistory h(4);
  EXPECT_TRUE(h.Empty());
  for (int i = 0; i < 10; ++i) {
    TouchHistorySample s;
    s.seconds = i * 0.1;
    s.difference[0] = i;
    h.Add(s);
    EXPECT_EQ(h.Size(), std::min<std::size_t>(static_cast<std::size_t>(i) + 1, 4));
  }
  EXPECT_EQ(h.At(0).difference[0], 6);
  EXPECT_EQ(h.Latest().difference[0], 9);
  EXPECT_EQ(h.LowerBound(0.75), 2u);  // 0.8 is the third kept
  EXPECT_EQ(h.LowerBound(5.0), 4u);
  EXPECT_EQ(h.LowerBound(0.0), 0u);
  EXPECT_EQ(h.MemoryBytes(), 4 * sizeof(TouchHistorySample));
  h.Clear();
  EXPECT_EQ(h.Size(), 0u);
}

TEST(TouchHistory, SamplesAndExportsTheActiveChannels) {
  TouchState s;
  s.TouchChannelCount = 2;
  s.TouchChannelMap[0] = 5;
  s.TouchChannelMap[1] = 12;
  s.TouchBase[5] = 500;
  s.TouchCurrent[5] = 380;
  s.TouchThreshold[5] = 100;  // 120 > 100: touched without the key bit
  s.TouchBase[12] = 700;
  s.TouchCurrent[12] = 702;
  s.TouchThreshold[12] = 80;
  TouchHistory h;
  h.Add(SampleOf(s, 1.25));
  s.TouchChannelCount = 2;
  s.TouchKeyBits = 2;  // slot 1: TP12's key
  h.Add(SampleOf(s, 2.5));
  // The shape nrflash-cli's --csv writes too; touched is the board's key bit.
  EXPECT_EQ(TouchHistoryCsv(h),
            "time,tp,base,current,difference,threshold,touched\n"
            "1.250,5,500,380,120,100,0\n"
            "1.250,12,700,702,-2,80,0\n"
            "2.500,5,500,380,120,100,0\n"
            "2.500,12,700,702,-2,80,1\n");
  EXPECT_TRUE(h.Latest().Touched(5));  // the graph still shades a difference above the threshold
}

// Polls as the engine runs them: the poll goes out, the board answers it
// with the thresholds it holds, and only then do the writes handed on at
// that poll go out (ApplySentFrame records them as the engine does).
struct WriteBench {
  TouchState s;
  TouchReceiver receiver;
  TouchThresholdWrites w;
  std::vector<std::uint8_t> channels;           // TP by slot
  std::array<std::int32_t, kTouchChannels> board{};  // what the board holds, by slot
  std::set<int> unreported;                     // TPs the board's threshold report leaves out
  bool boardIgnores = false;                    // keeps its thresholds
  int boardLoses = 0;                           // writes lost on the line
  bool engineHolds = false;                     // the engine never sends them
  std::vector<std::pair<int, std::int32_t>> sent;
  std::vector<Frame> queued;

  explicit WriteBench(std::vector<std::uint8_t> tps) : channels(std::move(tps)) {
    s.TouchActive = s.TouchRunning = true;
    Frame list{static_cast<std::uint8_t>(channels.size())};
    list.insert(list.end(), channels.begin(), channels.end());
    Feed(TouchReportFrame(kTouchChannelCount, Frame{static_cast<std::uint8_t>(channels.size())}));
    Feed(TouchReportFrame(kTouchChannelList, list));
  }
  void Feed(const Frame& bytes) {
    for (std::uint8_t b : bytes) receiver.Receive(b, s);
  }
  TouchWriteEvents Poll() {
    ApplySentFrame(TouchCommandFrame(kTouchCmdPoll), s);
    TouchWriteEvents events = w.OnPoll(s, [this](int tp, std::int32_t v) {
      sent.push_back({tp, v});
      if (!engineHolds) queued.push_back(TouchThresholdFrame(static_cast<std::uint8_t>(s.SlotOf(tp)), v));
    });
    Frame report{0};
    for (std::size_t slot = 0; slot < channels.size(); ++slot) {
      if (unreported.count(channels[slot])) continue;
      ++report[0];
      report.insert(report.end(), {static_cast<std::uint8_t>(slot), static_cast<std::uint8_t>(board[slot] >> 8),
                                   static_cast<std::uint8_t>(board[slot])});
    }
    Feed(TouchReportFrame(kTouchThresholds, report));
    for (const Frame& f : queued) {
      ApplySentFrame(f, s);
      if (boardLoses > 0) {
        --boardLoses;
      } else if (!boardIgnores) {
        board[f[3]] = f[4] << 8 | f[5];
      }
    }
    queued.clear();
    return events;
  }
  // Polls until every write has its outcome; all events in order.
  TouchWriteEvents PollUntilDone(int limit = 100) {
    TouchWriteEvents all;
    for (int i = 0; i < limit && !w.Done(); ++i) {
      const TouchWriteEvents e = Poll();
      all.insert(all.end(), e.begin(), e.end());
    }
    return all;
  }
};

TEST(TouchThresholdWrites, OnePerPollConfirmedOnlyByALaterReportOfTheWrittenValue) {
  WriteBench b({2, 9});
  b.w.Add(2, 90);
  b.w.Add(4, 10);  // not a channel of the board
  b.w.Add(9, 40);
  b.boardLoses = 1;  // TP2's first write never arrives
  const TouchWriteEvents first = b.Poll();
  EXPECT_EQ(b.sent, (std::vector<std::pair<int, std::int32_t>>{{2, 90}}));
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].tp, 4);
  EXPECT_EQ(first[0].status, TouchWriteStatus::NotActive);
  // The tool records what it wrote at once; that is no confirmation.
  EXPECT_EQ(b.s.TouchThreshold[2], 90);
  EXPECT_TRUE(b.Poll().empty());  // TP9 goes out; the answer to this poll predates nothing
  EXPECT_EQ(b.sent.back(), (std::pair<int, std::int32_t>{9, 40}));
  EXPECT_EQ(b.w.Writes()[0].status, TouchWriteStatus::Sent);

  const TouchWriteEvents later = b.PollUntilDone();
  ASSERT_EQ(later.size(), 3u);
  EXPECT_EQ(later[0].tp, 2);  // the board still says 0: sent again
  EXPECT_EQ(later[0].status, TouchWriteStatus::Waiting);
  EXPECT_EQ(later[0].reason, TouchWriteReason::OtherValue);
  EXPECT_EQ(later[0].reported, 0);
  EXPECT_EQ(later[1].tp, 9);
  EXPECT_EQ(later[1].status, TouchWriteStatus::Confirmed);
  EXPECT_EQ(later[2].tp, 2);
  EXPECT_EQ(later[2].status, TouchWriteStatus::Confirmed);
  EXPECT_EQ(later[2].attempts, 2);
  EXPECT_FALSE(b.w.AllConfirmed());  // TP4 was not a channel of the board
  EXPECT_EQ(b.sent.size(), 3u);
}

// A board that does not take the value, does not say so, or never gets it:
// sent again, then plainly not confirmed, never confirmed by the value the
// tool itself recorded.
TEST(TouchThresholdWrites, WritesTheBoardDoesNotConfirmFailAfterEveryTry) {
  struct Case {
    const char* what;
    std::function<void(WriteBench&)> set;
    TouchWriteStatus status;
    TouchWriteReason reason;
  };
  const Case cases[] = {
      {"keeps its value", [](WriteBench& b) { b.boardIgnores = true; }, TouchWriteStatus::Mismatch,
       TouchWriteReason::OtherValue},
      {"keeps its value and leaves the channel out",
       [](WriteBench& b) {
         b.boardIgnores = true;
         b.unreported = {5};
       },
       TouchWriteStatus::Unanswered, TouchWriteReason::Unreported},
      {"takes it but leaves the channel out", [](WriteBench& b) { b.unreported = {5}; }, TouchWriteStatus::Unanswered,
       TouchWriteReason::Unreported},
      {"the write never leaves the tool", [](WriteBench& b) { b.engineHolds = true; }, TouchWriteStatus::Unanswered,
       TouchWriteReason::NotSent},
  };
  for (const Case& c : cases) {
    WriteBench b({0, 5});
    b.board = {60, 65};
    c.set(b);
    b.w.Add(5, 300);
    const TouchWriteEvents events = b.PollUntilDone();
    ASSERT_TRUE(b.w.Done()) << c.what;
    EXPECT_EQ(b.w.Writes()[0].status, c.status) << c.what;
    EXPECT_EQ(b.w.Writes()[0].reason, c.reason) << c.what;
    EXPECT_EQ(b.sent.size(), static_cast<std::size_t>(kTouchWriteAttempts)) << c.what;
    ASSERT_EQ(events.size(), static_cast<std::size_t>(kTouchWriteAttempts)) << c.what;
    for (int i = 0; i + 1 < kTouchWriteAttempts; ++i) {
      EXPECT_EQ(events[i].status, TouchWriteStatus::Waiting) << c.what;
      EXPECT_EQ(events[i].reason, c.reason) << c.what;
    }
    if (c.status == TouchWriteStatus::Mismatch) {
      EXPECT_EQ(events.back().reported, 65) << c.what;
    }
  }
}

// A second value for a channel (a suggestion after a manual one) is written
// and confirmed in its own right.
TEST(TouchThresholdWrites, EveryConfirmedWriteOfAChannelIsTold) {
  WriteBench b({5});
  b.w.Add(5, 300);
  TouchWriteEvents events = b.PollUntilDone();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].status, TouchWriteStatus::Confirmed);
  b.w.Add(5, 120);
  EXPECT_FALSE(b.w.Done());
  events = b.PollUntilDone();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].status, TouchWriteStatus::Confirmed);
  EXPECT_EQ(events[0].value, 120);
  EXPECT_EQ(b.board[0], 120);
  EXPECT_TRUE(b.w.AllConfirmed());
}

}  // namespace
}  // namespace nrflash
