// SPDX-License-Identifier: MIT
// The touch board's report frames, fed one byte at a time through the
// receive side, and what each does to the touch state and the table.
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/FakeTouchHost.h"
#include "touch/TouchReceiver.h"

namespace nrflash {
namespace {

using test::Bytes;
using test::RecordingTable;
using test::TouchReport;

// One simulated connection: the bytes go through the receiver into the state, and the table is
// drawn from that state. The receiver keeps its place in a frame between Feed calls, so each test
// or case that needs a clean parser builds its own Link.
struct Link {
  TouchState state;
  RecordingTable table;
  TouchReceiver receiver;
  // One answer per byte, added up over successive Feed calls; back() is the answer to the last
  // byte fed.
  std::vector<int> results;

  void Feed(const Bytes& bytes) {
    // The table is refreshed after every frame here, to see what each does.
    for (std::uint8_t b : bytes) {
      results.push_back(receiver.Receive(b, state));
      // A dropped or unfinished frame does not reach Show, so a table with no recorded writes can
      // also mean that no frame was completed.
      if (results.back() == kTouchFrameComplete) table.Show(state);
    }
  }
  const std::string& Text(int row, int column) const {
    return table.text[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
  }
  std::uint32_t Colour(int row, int column) const {
    return table.colour[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
  }
};

TEST(TouchFrames, CommandFramesAsTheyGoOnTheWire) {
  // The last byte is the XOR of the bytes after the 0x55 start byte: 0x01 ^ 0x11 = 0x10. The
  // length byte counts the command but neither itself nor the check byte.
  EXPECT_EQ(TouchCommandFrame(kTouchCmdConnect), (Bytes{0x55, 0x01, 0x11, 0x10}));
  EXPECT_EQ(TouchCommandFrame(kTouchCmdDisconnect), (Bytes{0x55, 0x01, 0x22, 0x23}));
  EXPECT_EQ(TouchCommandFrame(kTouchCmdRun), (Bytes{0x55, 0x01, 0x04, 0x05}));
  EXPECT_EQ(TouchCommandFrame(kTouchCmdStop), (Bytes{0x55, 0x01, 0x05, 0x04}));
  EXPECT_EQ(TouchCommandFrame(kTouchCmdPoll), (Bytes{0x55, 0x01, 0x0A, 0x0B}));
  // The threshold travels high byte first after the TP number: 300 is 0x01, 0x2C. The length 4
  // covers the command and its three data bytes, and 0x04 ^ 0x03 ^ 0x05 ^ 0x01 ^ 0x2C = 0x2F.
  EXPECT_EQ(TouchThresholdFrame(5, 300), (Bytes{0x55, 0x04, 0x03, 0x05, 0x01, 0x2C, 0x2F}));
  // Reports start with 0xAA instead of 0x55 but use the same length and check rules: four payload
  // bytes plus the type give length 5.
  EXPECT_EQ(TouchReportFrame(0x83, Bytes{0x01, 0x00, 0x00, 0x0A}), (Bytes{0xAA, 0x05, 0x83, 0x01, 0x00, 0x00, 0x0A, 0x8D}));
}

// The parser's answer to every byte: 1-3 in progress, 4 complete, 0 dropped.
TEST(TouchFrames, ParserAnswersEveryByte) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::vector<int> results;
  };
  // In the base frame the start, length and type bytes answer 1, 2, 3. Length 5 leaves four
  // payload bytes after the type: the first three answer 2 because more follow, the last answers 3
  // because the check byte is next, and that answers 4. With a single payload byte the 2 is
  // missing, so the sequence is 1, 2, 3, 3, 4.
  const Case cases[] = {
      {"base frame", {0xAA, 0x05, 0x83, 0x01, 0x00, 0x00, 0x0A, 0x8D}, {1, 2, 3, 2, 2, 2, 3, 4}},
      {"wrong check byte drops the frame", {0xAA, 0x05, 0x83, 0x01, 0x00, 0x00, 0x0A, 0x8C}, {1, 2, 3, 2, 2, 2, 3, 0}},
      {"length 101", {0xAA, 0x65}, {1, 0}},
      {"length 100 is taken", {0xAA, 0x64, 0x89}, {1, 2, 3}},
      {"type 0x7F", {0xAA, 0x02, 0x7F}, {1, 2, 0}},
      {"type 0xA1", {0xAA, 0x02, 0xA1}, {1, 2, 0}},
      {"type 0xA0 is a frame", {0xAA, 0x02, 0xA0, 0x07, 0x02 ^ 0xA0 ^ 0x07}, {1, 2, 3, 3, 4}},
      {"LEN 1 still carries one payload byte", {0xAA, 0x01, 0x81, 0x05, 0x01 ^ 0x81 ^ 0x05}, {1, 2, 3, 3, 4}},
      {"LEN 0 too", {0xAA, 0x00, 0x81, 0x05, 0x81 ^ 0x05}, {1, 2, 3, 3, 4}},
      {"a stray byte before the frame", {0x00, 0xAA, 0x02, 0x81, 0x03, 0x80}, {0, 1, 2, 3, 3, 4}},
      {"a broken frame takes the byte that broke it",
       {0xAA, 0x02, 0x81, 0x03, 0xAA, 0xAA, 0x02, 0x81, 0x03, 0x80},
       {1, 2, 3, 3, 0, 1, 2, 3, 3, 4}},
  };
  for (const Case& c : cases) {
    // A new Link per case, since some cases stop in the middle of a frame and would leave the
    // parser waiting there.
    Link link;
    link.Feed(c.bytes);
    EXPECT_EQ(link.results, c.results) << c.what;
    // Both outcomes that end a frame must leave the parser at its start with an empty receive
    // count. The case that ends with answer 3 is still inside its frame and is exempt.
    if (link.results.back() == 0 || link.results.back() == 4) {
      EXPECT_EQ(link.receiver.Frame().state, 0) << c.what;
      EXPECT_EQ(link.receiver.RxCount(), 0u) << c.what;
    }
  }
}

TEST(TouchFrames, LongestFrameFillsAllNinetyNinePayloadBytes) {
  // The largest accepted length is 100 and includes the type byte, which leaves 99 for the
  // payload.
  Bytes payload(99);
  // Each byte holds its index plus one, so payload[98] == 99 shows that the last byte landed in
  // the last place and was not shifted or cut.
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i + 1);
  Link link;
  link.Feed(TouchReportFrame(0x8B, payload));
  EXPECT_EQ(link.results.back(), kTouchFrameComplete);
  // Size and payload are read after the frame has completed: going back to the start state must
  // not wipe them, or the caller could not use the frame.
  EXPECT_EQ(link.receiver.Frame().PayloadSize(), 99u);
  EXPECT_EQ(link.receiver.Frame().payload[98], 99);
  EXPECT_EQ(link.receiver.RxCount(), 0u);
}

// What one frame does, given the state before it.
TEST(TouchFrames, FramesChangeStateAndTable) {
  // Each case gets a fresh Link; before puts the state in place, the bytes are fed, and check sees
  // the result read-only.
  struct Case {
    const char* what;
    std::function<void(Link&)> before;
    Bytes bytes;
    std::function<void(const Link&)> check;
  };
  const Case cases[] = {
      {"base value of slot 0 (TP2)",
       [](Link& l) {
         // Value frames count only while running, and they name a slot, not a TP, so the map entry
         // is needed too. The preset current of 3 makes the difference visible: 10 - 3 = 7.
         l.state.TouchRunning = true;
         l.state.TouchChannelMap[0] = 2;
         l.state.TouchCurrent[2] = 3;
       },
       {0xAA, 0x05, 0x83, 0x01, 0x00, 0x00, 0x0A, 0x8D},
       [](const Link& l) {
         // The payload reads as one entry, slot 0, value 0x000A. Slot 0 maps to TP2, so the value
         // goes to index 2 and row 2, with the base in column 2 and the difference in column 3.
         EXPECT_EQ(l.state.TouchBase[2], 10);
         EXPECT_EQ(l.Text(2, 2), "10");
         EXPECT_EQ(l.Text(2, 3), "7");
       }},
      {"the same frame with a wrong check byte",
       [](Link& l) {
         l.state.TouchRunning = true;
         l.state.TouchChannelMap[0] = 2;
       },
       {0xAA, 0x05, 0x83, 0x01, 0x00, 0x00, 0x0A, 0x8C},
       [](const Link& l) {
         EXPECT_EQ(l.state.TouchBase[2], 0);
         // This "0" is the table's starting text; the write count below shows that nothing was
         // drawn.
         EXPECT_EQ(l.Text(2, 2), "0");
         EXPECT_EQ(l.table.textSets, 0);
       }},
      {"board acknowledged while connecting to it",
       [](Link& l) {
         l.state.TouchPending = TouchWait::Board;
         // Nonzero on purpose, so the check can see that the board's acknowledgement clears old
         // key bits.
         l.state.TouchKeyBits = 7;
       },
       {0xAA, 0x02, 0x80, 0x00, 0x82},
       [](const Link& l) {
         EXPECT_EQ(l.state.TouchReply, TouchAnswer::Acknowledged);
         EXPECT_EQ(l.state.TouchKeyBits, 0u);
       }},
      {"target refused", [](Link& l) { l.state.TouchPending = TouchWait::Target; },
       {0xAA, 0x02, 0x80, 0x01, 0x83}, [](const Link& l) { EXPECT_EQ(l.state.TouchReply, TouchAnswer::Refused); }},
      {"a refusal while connecting to the board changes nothing",
       [](Link& l) { l.state.TouchPending = TouchWait::Board; }, {0xAA, 0x02, 0x80, 0x01, 0x83},
       [](const Link& l) { EXPECT_EQ(l.state.TouchReply, TouchAnswer::None); }},
      {"a refusal while disconnecting changes nothing",
       [](Link& l) { l.state.TouchPending = TouchWait::Disconnect; }, {0xAA, 0x02, 0x80, 0x01, 0x83},
       [](const Link& l) { EXPECT_EQ(l.state.TouchReply, TouchAnswer::None); }},
      {"an acknowledgement nothing waits for", [](Link&) {}, {0xAA, 0x02, 0x80, 0x00, 0x82},
       [](const Link& l) { EXPECT_EQ(l.state.TouchReply, TouchAnswer::None); }},
      {"type 0xA0 has no effect", [](Link& l) { l.state.TouchRunning = true; },
       {0xAA, 0x02, 0xA0, 0x07, 0x02 ^ 0xA0 ^ 0x07},
       [](const Link& l) {
         // The frame completes and Show does run, so this proves that the type itself leads to no
         // writes.
         EXPECT_EQ(l.table.textSets, 0);
         EXPECT_TRUE(l.table.colourSets.empty());
       }},
      {"LEN 1 channel count", [](Link&) {}, {0xAA, 0x01, 0x81, 0x05, 0x01 ^ 0x81 ^ 0x05},
       [](const Link& l) { EXPECT_EQ(l.state.TouchChannelCount, 5); }},
      {"current above base shows a negative difference",
       [](Link& l) {
         // TP14 is in the right half of the table: row 14 - 12 = 2, with the columns moved by 6,
         // so the current is in column 7 and the difference in column 9. 100 - 150 gives -50, so
         // the difference must stay signed.
         l.state.TouchRunning = true;
         l.state.TouchChannelMap[1] = 14;
         l.state.TouchBase[14] = 100;
       },
       TouchReport(0x84, {0x01, 0x01, 0x00, 0x96}),
       [](const Link& l) {
         EXPECT_EQ(l.state.TouchCurrent[14], 150);
         EXPECT_EQ(l.Text(2, 7), "150");
         EXPECT_EQ(l.Text(2, 9), "-50");
       }},
      {"thresholds show in 门限值 only",
       [](Link& l) {
         // TP0 and TP23 are the first and last channels, so the two entries reach both ends of the
         // threshold array and of the table: row 0 column 4 and row 11 column 10.
         l.state.TouchRunning = true;
         l.state.TouchChannelMap[0] = 0;
         l.state.TouchChannelMap[1] = 23;
       },
       TouchReport(0x85, {0x02, 0x00, 0x01, 0x2C, 0x01, 0x00, 0x50}),
       [](const Link& l) {
         EXPECT_EQ(l.state.TouchThreshold[0], 300);
         EXPECT_EQ(l.state.TouchThreshold[23], 80);
         EXPECT_EQ(l.Text(0, 4), "300");
         EXPECT_EQ(l.Text(11, 10), "80");
         EXPECT_EQ(l.table.textSets, 2);
       }},
      {"reference base and current",
       [](Link& l) {
         // The reference has no slot byte; its payload is just the 16-bit value, 0x0400 = 1024.
         // With the current preset to 1000 the difference in row 12 is 24.
         l.state.TouchRunning = true;
         l.state.TouchRefCurrent = 1000;
       },
       TouchReport(0x86, {0x04, 0x00}),
       [](const Link& l) {
         EXPECT_EQ(l.state.TouchRefBase, 1024);
         EXPECT_EQ(l.Text(12, 2), "1024");
         EXPECT_EQ(l.Text(12, 3), "24");
       }},
      {"value frames are ignored while stopped", [](Link& l) { l.state.TouchChannelMap[0] = 2; },
       {0xAA, 0x05, 0x83, 0x01, 0x00, 0x00, 0x0A, 0x8D},
       [](const Link& l) {
         // Slot 0 is mapped, so the missing TouchRunning is the reason that the value is dropped.
         EXPECT_EQ(l.state.TouchBase[2], 0);
         EXPECT_EQ(l.table.textSets, 0);
       }},
      {"0x89 and 0x8A are recorded, not shown", [](Link& l) { l.state.TouchRunning = true; },
       TouchReport(0x89, {0x42}),
       [](const Link& l) {
         EXPECT_EQ(l.state.TouchExtra89, 0x42);
         EXPECT_EQ(l.table.textSets, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Link link;
    c.before(link);
    link.Feed(c.bytes);
    c.check(link);
  }
}

TEST(TouchFrames, ChannelListMarksChannelsActive) {
  Link link;
  // TouchRunning is not set here: unlike value frames, the channel list is accepted while stopped.
  link.Feed(TouchReport(0x82, {0x02, 0x03, 0x0F}));  // TP3 and TP15 share row 3
  EXPECT_EQ(link.state.TouchChannelMap[0], 3);
  EXPECT_EQ(link.state.TouchChannelMap[1], 15);
  for (int r = 0; r < kTouchRows; ++r) {
    for (int c = 0; c < kTouchColumns; ++c) {
      // Grey is the expectation for cells that no rule below claims, including the unlisted
      // channels and column 5 between the two halves.
      std::uint32_t want = kTouchGrey;
      // Columns 0 and 6 hold the names of TP3 and TP15. An active channel has a green name and
      // white value cells.
      if (r == 3 && (c == 0 || c == 6)) want = kTouchGreen;
      if (r == 3 && ((c >= 1 && c <= 4) || (c >= 7 && c <= 10))) want = kTouchWhite;
      // The reference row gets its colour although the list does not mention it.
      if (r == 12 && c <= 4) want = kTouchLightBlue;
      EXPECT_EQ(link.Colour(r, c), want) << "cell " << r << "," << c;
      // Only the threshold cells of listed channels may be edited, here columns 4 and 10 of row 3.
      EXPECT_EQ(link.table.editable[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)],
                r == 3 && (c == 4 || c == 10))
          << "cell " << r << "," << c;
    }
  }
  // Many cells change, but the frame must cause a single repaint.
  EXPECT_EQ(link.table.repaints, 1);
}

TEST(TouchFrames, KeyBitmapRepaintsOnlyChangedKeys) {
  Link link;
  link.state.TouchRunning = true;
  link.Feed(TouchReport(0x81, {0x03}));
  // Key bits refer to slots, so this list decides what they mean: bit 0 is TP0, bit 1 is TP5 and
  // bit 2 is TP12.
  link.Feed(TouchReport(0x82, {0x03, 0x00, 0x05, 0x0C}));
  link.Feed(TouchReport(0x88, {0x00, 0x00, 0x00, 0x01}));
  EXPECT_EQ(link.Colour(0, 0), kTouchRed);
  // Emptied so that the next check counts only the writes of the following frame.
  link.table.colourSets.clear();
  const int repaints = link.table.repaints;

  link.Feed(TouchReport(0x88, {0x00, 0x00, 0x00, 0x05}));  // slots 0 and 2: TP0 and TP12
  // Going from bits 1 to 5 adds only bit 2. TP0 is red already and is not written again; TP12's
  // name sits in row 0, column 6.
  ASSERT_EQ(link.table.colourSets.size(), 1u);
  EXPECT_EQ(link.table.colourSets[0].row, 0);
  EXPECT_EQ(link.table.colourSets[0].column, 6);
  EXPECT_EQ(link.table.colourSets[0].colour, kTouchRed);
  EXPECT_EQ(link.table.repaints, repaints + 1);
  EXPECT_EQ(link.state.TouchKeyBits, 5u);

  link.Feed(TouchReport(0x88, {0x00, 0x00, 0x00, 0x05}));  // the same: nothing at all
  EXPECT_EQ(link.table.colourSets.size(), 1u);
  EXPECT_EQ(link.table.repaints, repaints + 1);

  link.Feed(TouchReport(0x88, {0x00, 0x00, 0x00, 0x04}));  // TP0 released
  // A released key returns to the green of an active channel, not to grey.
  EXPECT_EQ(link.Colour(0, 0), kTouchGreen);
  EXPECT_EQ(link.Colour(0, 6), kTouchRed);

  // The channel list again (the board sends it with every poll) keeps a
  // touched key red.
  link.Feed(TouchReport(0x82, {0x03, 0x00, 0x05, 0x0C}));
  EXPECT_EQ(link.Colour(0, 6), kTouchRed);
  EXPECT_EQ(link.Colour(0, 0), kTouchGreen);
}

// Counts, slots and TP numbers from the board are checked before use.
TEST(TouchFrames, EntriesOutsideTheArraysOrThePayloadAreSkipped) {
  Link link;
  // Without this the value frames below would be ignored for being stopped, and the bounds checks
  // would not be reached.
  link.state.TouchRunning = true;
  // 30 channels announced, four in the payload; TP 40 has no cell.
  link.Feed(TouchReport(0x82, {30, 0x01, 40, 0x02, 0x03}));
  // The map takes what the payload really holds, 1, 40, 2, 3, and stops there. TP 40 is stored as
  // sent, so code that turns a slot into a TP has to check the number before using it as an index.
  EXPECT_EQ(link.state.TouchChannelMap[0], 1);
  EXPECT_EQ(link.state.TouchChannelMap[1], 40);
  EXPECT_EQ(link.state.TouchChannelMap[3], 3);
  EXPECT_EQ(link.state.TouchChannelMap[4], 0);
  // A channel list longer than the table: only 24 slots are kept.
  Bytes many{40};
  // The values repeat after 23, so slot 23 holds 23 only if the first 24 entries were kept in
  // order. The 41 payload bytes still fit a frame, so the frame completes.
  for (int i = 0; i < 40; ++i) many.push_back(static_cast<std::uint8_t>(i % 24));
  link.Feed(TouchReportFrame(0x82, many));
  EXPECT_EQ(link.results.back(), kTouchFrameComplete);
  EXPECT_EQ(link.state.TouchChannelMap[23], 23);

  link.Feed(TouchReport(0x82, {0x02, 0x01, 40}));
  // Three triples announced, the second for slot 1 (TP 40), the third cut off.
  link.Feed(TouchReport(0x83, {0x03, 0x00, 0x00, 0x64, 0x01, 0x00, 0x65, 0x02, 0x00}));
  // Slot 0 now means TP1, so its 0x0064 becomes base 100 there. An unusable entry does not undo
  // the ones before it.
  EXPECT_EQ(link.state.TouchBase[1], 100);
  EXPECT_EQ(link.Text(1, 2), "100");
  // A slot outside the map is skipped.
  link.Feed(TouchReport(0x84, {0x02, 0xFF, 0x00, 0x01, 0x00, 0x00, 0x32}));
  // The bad slot 0xFF comes first, and the entry for slot 0 behind it still counts: 0x0032 = 50. A
  // skipped entry must not end the loop.
  EXPECT_EQ(link.state.TouchCurrent[1], 50);
  // 0x86 with one payload byte has no low byte: nothing is stored.
  link.Feed({0xAA, 0x02, 0x86, 0x07, 0x02 ^ 0x86 ^ 0x07});
  EXPECT_EQ(link.state.TouchRefBase, 0);
  // A short key bitmap changes nothing.
  link.Feed(TouchReport(0x88, {0x00, 0x01}));
  // The bitmap needs four bytes; with two, the old bits stay.
  EXPECT_EQ(link.state.TouchKeyBits, 0u);
  // A channel count above 24 never reaches past the map.
  link.Feed(TouchReport(0x81, {200}));
  // The announced 200 is cut to the size of the map, so loops over slots should use ActiveSlots()
  // and not the raw count.
  EXPECT_EQ(link.state.ActiveSlots(), 24);
  link.Feed(TouchReport(0x88, {0xFF, 0xFF, 0xFF, 0xFF}));
  // All 32 bits are kept as sent, though the map has only 24 slots; bits 24 to 31 have no channel.
  EXPECT_EQ(link.state.TouchKeyBits, 0xFFFFFFFFu);
}

TEST(TouchTableLayout, ClearGreysEveryCellAndKeepsTheNames) {
  Link link;
  link.state.TouchRunning = true;
  link.Feed(TouchReport(0x81, {0x02}));
  link.Feed(TouchReport(0x82, {0x02, 0x03, 0x10}));
  link.Feed(TouchReport(0x83, {0x01, 0x00, 0x04, 0xD2}));  // TP3's base 1234
  link.Feed(TouchReport(0x87, {0x00, 0x4D}));              // TP_REF's current 77
  link.Feed(TouchReport(0x88, {0x00, 0x00, 0x00, 0x02}));  // TP16 touched
  RecordingTable& table = link.table;
  // These three make sure that the cells hold something other than their cleared content, so the
  // checks after Clear cannot pass by accident.
  ASSERT_EQ(table.text[3][2], "1234");
  ASSERT_EQ(table.text[12][1], "77");
  ASSERT_EQ(table.colour[4][6], kTouchRed);
  // Clear changes only what the state wants shown; the cells follow at the next Show.
  link.state.shown.Clear();
  table.Show(link.state);
  for (int r = 0; r < kTouchRows; ++r)
    for (int c = 0; c < kTouchColumns; ++c)
      EXPECT_EQ(table.colour[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)], kTouchGrey);
  EXPECT_EQ(table.text[4][2], "0");
  EXPECT_EQ(table.text[12][1], "0");
  EXPECT_EQ(table.text[0][0], "TP0");
  EXPECT_EQ(table.text[0][6], "TP12");
  EXPECT_EQ(table.text[11][6], "TP23");
  EXPECT_EQ(table.text[12][0], "TP_REF");
  // Cells that carry no value hold spaces, not "0": the reference row has no threshold and no
  // right half, and column 5 only separates the halves.
  EXPECT_EQ(table.text[12][4], "    ");
  EXPECT_EQ(table.text[12][9], "    ");
  EXPECT_EQ(table.text[12][10], "   ");
  EXPECT_EQ(table.text[5][5], "    ");
  EXPECT_TRUE(table.editable[3][4]);  // editable marks stay
}

// The window's refresher writes what changed since its last call, once per
// poll, with the same result as writing every frame's cells at once.
TEST(TouchTableLayout, RefreshWritesWhatChangedSinceTheLastPoll) {
  TouchState s;
  s.TouchRunning = true;
  TouchReceiver receiver;
  auto feed = [&](const Bytes& bytes) {
    // The answers are ignored and no Show is called, so changes pile up in the state until the
    // test refreshes the table itself.
    for (std::uint8_t b : bytes) receiver.Receive(b, s);
  };
  RecordingTable perPoll;
  Link perFrame;  // refreshed after every frame
  perFrame.state.TouchRunning = true;
  // Sends the same bytes down both paths, so a difference between the tables can come only from
  // how often they were refreshed.
  auto both = [&](const Bytes& bytes) {
    feed(bytes);
    perFrame.Feed(bytes);
  };
  both(TouchReport(0x81, {0x02}));
  both(TouchReport(0x82, {0x02, 0x03, 0x0F}));
  both(TouchReport(0x83, {0x02, 0x00, 0x01, 0x2C, 0x01, 0x00, 0xC8}));  // TP3 300, TP15 200
  both(TouchReport(0x84, {0x01, 0x00, 0x01, 0x18}));                    // TP3 280
  both(TouchReport(0x85, {0x01, 0x00, 0x00, 0x0A}));                    // TP3 10
  both(TouchReport(0x88, {0x00, 0x00, 0x00, 0x02}));                    // TP15 touched
  // The first and only Show after six frames; it has to catch up on all of them at once.
  perPoll.Show(s);
  EXPECT_EQ(perPoll.text, perFrame.table.text);
  EXPECT_EQ(perPoll.colour, perFrame.table.colour);
  EXPECT_EQ(perPoll.editable, perFrame.table.editable);
  // Base 300 - current 280 = 20.
  EXPECT_EQ(perPoll.text[3][3], "20");
  EXPECT_EQ(perPoll.colour[3][6], kTouchRed);

  // Nothing new: nothing written.
  const int texts = perPoll.textSets;
  // Kept as a baseline, because both counts run on through the whole test.
  const std::size_t colours = perPoll.colourSets.size();
  perPoll.Show(s);
  EXPECT_EQ(perPoll.textSets, texts);
  EXPECT_EQ(perPoll.colourSets.size(), colours);

  // One current value: its cell and the difference, nothing else.
  feed(TouchReport(0x84, {0x01, 0x00, 0x01, 0x04}));  // TP3 260
  perPoll.Show(s);
  // Two writes: the current 260 in column 1 and the difference 300 - 260 = 40 in column 3. The
  // unchanged base is left alone.
  EXPECT_EQ(perPoll.textSets, texts + 2);
  EXPECT_EQ(perPoll.text[3][1], "260");
  EXPECT_EQ(perPoll.text[3][3], "40");

  // A threshold the board reports again is written again, over what the
  // user typed into the cell; a clear writes every value cell.
  perPoll.text[3][4] = "0099";
  // The reported 10 equals the value already shown, so comparing values alone would miss it; the
  // report itself must trigger the write.
  feed(TouchReport(0x85, {0x01, 0x00, 0x00, 0x0A}));
  perPoll.Show(s);
  EXPECT_EQ(perPoll.text[3][4], "10");
  perPoll.text[3][4] = "0099";
  perPoll.Show(s);
  EXPECT_EQ(perPoll.text[3][4], "0099");  // no report: the typed text stays
  s.shown.Clear();
  perPoll.Show(s);
  EXPECT_EQ(perPoll.text[3][4], "0");
  // TP12's base was not reported in this test, yet its cell must read "0" as well.
  EXPECT_EQ(perPoll.text[0][8], "0");
  EXPECT_EQ(perPoll.colour[3][6], kTouchGrey);
  EXPECT_TRUE(perPoll.editable[3][4]);

  // Another state (a replay) shown in the same cells: the difference is written.
  TouchState other;
  // Written straight into the shown part, without the receiver or a channel map, since that part
  // is what Show draws from.
  other.shown.channels[7].base = 55;
  other.shown.channels[7].valuesActive = true;
  // The table last drew s, so it must compare against its own cells and not rely on other having
  // recorded a change.
  perPoll.Show(other);
  EXPECT_EQ(perPoll.text[7][2], "55");
  EXPECT_EQ(perPoll.colour[7][2], kTouchWhite);
  EXPECT_EQ(perPoll.text[3][1], "0");
}

TEST(TouchTableLayout, CellAddresses) {
  // TP0 to TP11 take rows 0 to 11 in the left half; TP12 to TP23 reuse those rows six columns
  // further right. For TP23 the difference is in row 23 - 12 = 11, column 3 + 6 = 9.
  EXPECT_EQ(TouchCellOf(0, TouchColumn::Name), (TouchCell{0, 0}));
  EXPECT_EQ(TouchCellOf(11, TouchColumn::Threshold), (TouchCell{11, 4}));
  EXPECT_EQ(TouchCellOf(12, TouchColumn::Name), (TouchCell{0, 6}));
  EXPECT_EQ(TouchCellOf(23, TouchColumn::Difference), (TouchCell{11, 9}));
  // There are 24 channels, so 24 is the first number without a cell, and the result is empty.
  EXPECT_FALSE(TouchCellOf(24, TouchColumn::Name));
  EXPECT_EQ(TouchRefCellOf(TouchColumn::Current), (TouchCell{12, 1}));
  // The way back from a cell to its channel: column 10 is the right half's threshold, so row 3
  // gives 3 + 12 = 15. The reference row and columns that hold no threshold give no channel.
  EXPECT_EQ(TouchThresholdChannelAt(3, 10), 15);
  EXPECT_EQ(TouchThresholdChannelAt(3, 4), 3);
  EXPECT_FALSE(TouchThresholdChannelAt(12, 4));
  EXPECT_FALSE(TouchThresholdChannelAt(3, 3));
  int width = 0;
  for (const auto& c : kTouchColumnLayout) width += c.width;
  // The column widths must add up to 700, so widening one column means narrowing another.
  EXPECT_EQ(width, 700);
}

}  // namespace
}  // namespace nrflash
