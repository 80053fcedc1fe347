// Signal, noise and suggested thresholds; the history ring; threshold
// writes confirmed from the board's reports.
#include "touch/TouchTuning.h"

#include <gtest/gtest.h>

#include "touch/TouchHistory.h"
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
  EXPECT_EQ(TouchHistoryCsv(h),
            "seconds,tp,difference,threshold,touched\n"
            "1.250,TP5,120,100,1\n"
            "1.250,TP12,-2,80,0\n");
}

TEST(TouchThresholdWrites, OnePerPollConfirmedFromALaterReportAndResentWhenLost) {
  TouchState s;
  s.TouchChannelCount = 2;
  s.TouchChannelMap[0] = 2;
  s.TouchChannelMap[1] = 9;
  TouchThresholdWrites w;
  w.Add(2, 90);
  w.Add(4, 10);  // not a channel of the board
  w.Add(9, 40);
  std::vector<std::pair<int, std::int32_t>> sent;
  std::array<std::int32_t, kTouchChannels> board{};  // what the board holds
  bool boardLoses = false;
  auto write = [&](int tp, std::int32_t v) {
    sent.push_back({tp, v});
    s.TouchThreshold[static_cast<std::size_t>(tp)] = v;  // as the engine records it
    if (!boardLoses) board[static_cast<std::size_t>(tp)] = v;
  };
  // The board's answer to the poll before, then the next poll.
  auto poll = [&] {
    s.TouchThreshold[2] = board[2];
    s.TouchThreshold[9] = board[9];
    ++s.framesOfType[kTouchThresholds - kTouchFirstType];
    return w.OnPoll(s, write);
  };
  boardLoses = true;  // TP2's first write never arrives
  EXPECT_TRUE(w.OnPoll(s, write));
  EXPECT_EQ(sent, (std::vector<std::pair<int, std::int32_t>>{{2, 90}}));
  EXPECT_EQ(w.Writes()[1].status, TouchWriteStatus::NotActive);
  boardLoses = false;
  poll();  // TP9 goes out; TP2's report may predate its write
  EXPECT_EQ(sent.back(), (std::pair<int, std::int32_t>{9, 40}));
  EXPECT_EQ(w.Writes()[0].status, TouchWriteStatus::Sent);
  poll();  // the board still says 0 for TP2: sent again
  EXPECT_EQ(w.Writes()[0].status, TouchWriteStatus::Waiting);
  poll();
  EXPECT_EQ(sent.back(), (std::pair<int, std::int32_t>{2, 90}));
  EXPECT_EQ(w.Writes()[2].status, TouchWriteStatus::Confirmed);
  poll();
  EXPECT_FALSE(w.Done());
  poll();
  EXPECT_EQ(w.Writes()[0].status, TouchWriteStatus::Confirmed);
  EXPECT_EQ(w.Writes()[0].attempts, 2);
  EXPECT_TRUE(w.Done());
  EXPECT_FALSE(w.AllConfirmed());  // TP4 was not a channel of the board
  EXPECT_EQ(sent.size(), 3u);
}

TEST(TouchThresholdWrites, ABoardThatKeepsAnotherValueFailsAfterThreeAttempts) {
  TouchState s;
  s.TouchChannelCount = 1;
  s.TouchChannelMap[0] = 0;
  TouchThresholdWrites w;
  w.Add(0, 70);
  int writes = 0;
  auto write = [&](int, std::int32_t) { ++writes; };
  for (int poll = 0; poll < 20 && !w.Done(); ++poll) {
    s.TouchThreshold[0] = 65;  // the board clips it
    ++s.framesOfType[kTouchThresholds - kTouchFirstType];
    w.OnPoll(s, write);
  }
  EXPECT_EQ(w.Writes()[0].status, TouchWriteStatus::Mismatch);
  EXPECT_EQ(w.Writes()[0].reported, 65);
  EXPECT_EQ(writes, kTouchWriteAttempts);
}

TEST(TouchThresholdWrites, ABoardThatNeverReportsLeavesTheWriteUnanswered) {
  TouchState s;
  s.TouchChannelCount = 1;
  s.TouchChannelMap[0] = 0;
  TouchThresholdWrites w;
  w.Add(0, 70);
  auto write = [](int, std::int32_t) {};
  for (int poll = 0; poll <= kTouchPollsToConfirm; ++poll) {
    w.OnPoll(s, write);
    EXPECT_FALSE(w.Done());
  }
  w.OnPoll(s, write);
  EXPECT_EQ(w.Writes()[0].status, TouchWriteStatus::Unanswered);
}

}  // namespace
}  // namespace nrflash
