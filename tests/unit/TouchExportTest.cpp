// SPDX-License-Identifier: MIT
// The exported threshold fragment, character for character.
#include "touch/TouchExport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace nrflash {
namespace {

// Slots are handed out in list order while thresholds are stored by TP number, so {{12, 120}, {3,
// 50}} gives slot 0 = TP12, slot 1 = TP3, TouchThreshold[12] = 120 and TouchThreshold[3] = 50.
// Nothing is range-checked here, so a list must fit the channel map and the threshold table.
TouchState WithChannels(std::initializer_list<std::pair<int, int>> channels) {
  TouchState s;
  for (auto [tp, threshold] : channels) {
    s.TouchChannelMap[s.TouchChannelCount++] = static_cast<std::uint8_t>(tp);
    s.TouchThreshold[static_cast<std::size_t>(tp)] = threshold;
  }
  return s;
}

const std::string kHeader = "  #define KEY_SEQ       \\\r\n";

TEST(TouchExport, LinesInSlotOrder) {
  struct Case {
    const char* what;
    TouchState state;
    std::string text;
  };
  const Case cases[] = {
      {"no channels: the header only", TouchState{}, kHeader},
      {"TP0, TP5, TP12 with 8, 64, 250", WithChannels({{0, 8}, {5, 64}, {12, 250}}),
       kHeader + "  {TS_CH0 ,   8 },      \\\r\n  {TS_CH5 ,  64 },      \\\r\n  {TS_CH12, 250 },      \\\r\n"},
      {"slot order, not TP order", WithChannels({{12, 120}, {3, 50}}),
       kHeader + "  {TS_CH12, 120 },      \\\r\n  {TS_CH3 ,  50 },      \\\r\n"},
      {"four digits are kept", WithChannels({{7, 1234}}), kHeader + "  {TS_CH7 , 1234 },      \\\r\n"},
      {"zero and 999", WithChannels({{23, 0}, {10, 999}}),
       kHeader + "  {TS_CH23,   0 },      \\\r\n  {TS_CH10, 999 },      \\\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(TouchConfigText(c.state), c.text) << c.what;
}

TEST(TouchExport, EveryLineUpToNineNineNineIsTwentyFiveCharacters) {
  // One- and two-digit TP numbers are mixed with one- to three-digit thresholds, because the
  // padding of both fields together gives the fixed width. A four-digit threshold would make its
  // line longer.
  const std::string text = TouchConfigText(WithChannels({{0, 1}, {9, 10}, {10, 99}, {23, 100}, {11, 999}}));
  std::size_t start = 0;
  int lines = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = text.substr(start, end - start);
    if (lines > 0) {
      EXPECT_EQ(line.size(), 25u) << line;
    }
    EXPECT_EQ(line.back(), '\\');
    start = end + 2;
    ++lines;
  }
  EXPECT_EQ(lines, 6);
  EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);  // no bare LF
}

TEST(TouchExport, ChannelsOutsideTheTableAreLeftOut) {
  TouchState s = WithChannels({{1, 10}});
  // Slot 1 now names a TP without a threshold entry. Its line is dropped, yet the slots after it
  // are still written: the header, TP1 and 22 zero-filled slots make 24 line ends.
  s.TouchChannelMap[1] = 40;
  s.TouchChannelCount = 200;  // more than the map holds
  const std::string text = TouchConfigText(s);
  EXPECT_NE(text.find("{TS_CH1 ,  10 }"), std::string::npos);
  EXPECT_EQ(text.find("TS_CH40"), std::string::npos);
  // The other 22 slots map to TP0.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 24);
}

}  // namespace
}  // namespace nrflash
