// SPDX-License-Identifier: MIT
#include "sim/ChipPeer.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/sim/ChipScript.h"

namespace nrflash::sim::test {
namespace {

// Drives a simulated chip through a tool-side helper and checks its answers, flash content,
// counters and timing. The helper passes bytes, a line rate and a clock value to the chip, and
// what comes back is compared with frames from the shared script helpers. Order matters in a
// session: handshake at 1200, an optional rate change, the loader into XDATA, an erase, then the
// flash blocks. Each test builds its own chip from an options struct, where refusals, hang-ups,
// noise and late power are set, so no chip state passes from one test to another.
const ChipModel& Model(std::string_view name) { return *FindChipByName(name); }

// Flash after a correct run: the image's blocks, FF everywhere else.
Bytes FlashHolding(const Bytes& image, ChipCode code) {
  // For 5000 bytes Blocks gives 40 blocks, 5120 bytes, and the resize fills the rest of an 8 KB
  // chip with FF. An image larger than the capacity would be cut here, so test images have to fit.
  Bytes flash = Blocks(image);
  flash.resize(FlashCapacityOf(code), 0xFF);
  return flash;
}

TEST(SimChipPeer, ProgramRunLeavesExactlyTheImageInFlash) {
  for (const char* name : {"NR7QKM1003", "NR7QKM1014", "NR7QKM1017"}) {  // series 4, 3, 2
    SCOPED_TRACE(name);
    const ChipModel& model = Model(name);
    ChipSimOptions options;
    options.model = model.code;
    options.initialFlash.assign(FlashCapacityOf(model.code), 0x5A);  // an old program the erase must clear
    ChipPeer chip(options);
    ToolSide tool(chip);
    const Bytes image = TestImage(5000);
    const auto script = ProgramScript(model, image);

    const auto replies = tool.Run(script);

    // The loop below indexes replies by step number, so a run that stopped early has to end the
    // test here.
    ASSERT_EQ(replies.size(), script.size());
    for (std::size_t i = 0; i < script.size(); ++i) EXPECT_EQ(replies[i], GoodAnswer(script[i])) << script[i].name;
    EXPECT_EQ(chip.Flash(), FlashHolding(image, model.code));
    const SimCounters c = chip.Counters();
    EXPECT_EQ(c.blocksWritten, 40u);
    // The script sends loader block 0 twice, once as "loader start" and again in the full pass.
    // For series 4 that is 1024 / 128 + 1 = 9.
    EXPECT_EQ(c.loaderBlocksWritten, ChipPeer::LoaderSize(ChipSeriesOf(model.code)) / 128 + 1);
    EXPECT_EQ(c.refusals, 0u);
    // 0x07 ends the session: the chip waits for a handshake at 1200 again.
    EXPECT_FALSE(chip.InSession());
    EXPECT_EQ(chip.Baud(), 1200u);
    tool.lineBaud = 1200;
    EXPECT_EQ(tool.Send(HandshakeBytes()), (Bytes{0x4F, 0x4B, 0x00}));
  }
}

TEST(SimChipPeer, RefusedBlockStaysCorruptUntilItsPageIsErasedAndRewritten) {
  const ChipModel& model = Model("NR7QKM1003");
  const Bytes image = TestImage(5000);
  const Bytes blocks = Blocks(image);
  const auto script = ProgramScript(model, image);
  // StepIndex returns the script's size for an unknown name, and the slice below would then run
  // past the end, so this step name must match the script's.
  const std::size_t refusedAt = StepIndex(script, "block 10");  // page 1: blocks 8 .. 15
  const std::uint32_t blockCount = static_cast<std::uint32_t>(blocks.size() / 128);

  for (const bool pageErase : {true, false}) {
    SCOPED_TRACE(pageErase ? "page erase, rewrite from block 8" : "rewrite from block 10 without an erase");
    ChipSimOptions options;
    options.model = model.code;
    options.refuseBlock = 10;
    ChipPeer chip(options);
    ToolSide tool(chip);
    // The + 1 keeps the refused step itself in the run, so replies.back() is its answer.
    const auto replies = tool.Run({script.begin(), script.begin() + static_cast<std::ptrdiff_t>(refusedAt) + 1});
    ASSERT_EQ(replies.back(), Ack(0x01, kCmdWriteBlock));

    std::uint32_t from = 10;
    if (pageErase) {
      EXPECT_EQ(tool.Send(PageEraseFrame(kAreaFlash, 10)), Ack(0x00, kCmdPageErase));
      // The erase clears the whole page that holds block 10, and blocks 8 and 9, already written,
      // go with it. Rewriting from 10 would leave those two at FF.
      from = 8;
    }
    for (std::uint32_t i = from; i < blockCount; ++i) {
      // The same block 10 is accepted this time: the refusal set in the options applies to the
      // first attempt only.
      EXPECT_EQ(tool.Send(WriteBlockFrame(kCmdWriteBlock, kAreaFlash, i, blocks)), Ack(0x00, kCmdWriteBlock)) << i;
    }
    tool.Send(EndFrame());

    const Bytes flash = chip.Flash();
    const auto block10 = flash.begin() + 10 * 128;
    if (pageErase) {
      EXPECT_EQ(flash, FlashHolding(image, model.code));
    } else {
      // Flash bits only clear: the half the failed write zeroed stays zero.
      EXPECT_TRUE(std::all_of(block10, block10 + 64, [](std::uint8_t b) { return b == 0; }));
      // Bytes 1344 to 1407 take the new data even without an erase, because the failed write
      // cleared none of the bits they need.
      EXPECT_TRUE(std::equal(block10 + 64, block10 + 128, blocks.begin() + 10 * 128 + 64));
    }
  }
}

// Each case gets a fresh chip, a handshake and a chosen number of loader blocks, then sends one
// command. An accepted command is answered with status 0x00, a refused one with 0x01 and an
// unchanged flash.
TEST(SimChipPeer, RefusesWhatTheBootLoaderCannotDo) {
  const ChipModel& model = Model("NR7QKM1003");  // series 4: 8 KB flash, 1 KB loader
  const Bytes loader = LoaderFor(4);
  std::array<std::uint8_t, 128> data{};
  data.fill(0x12);
  struct Case {
    const char* what;
    std::function<void(ChipSimOptions&)> configure;
    std::uint32_t loaderBlocks;  // loader blocks written before the command
    Frame command;
    bool accepted;
  };
  const auto none = [](ChipSimOptions&) {};
  // The address cases sit on both sides of a limit. The loader ends at 1024, so 896 is its last
  // block. The flash ends at 0x2000, so 0x1F80 (8064 = 8192 - 128) is its last block and 0x1C00
  // (7168 = 7 x 1024) its last page.
  const Case cases[] = {
      {"its own model word", none, 0, ModelCheckFrame(model.IspModelWord, false), true},
      {"another model's word", none, 0, ModelCheckFrame(Model("NR7QKM1004").IspModelWord, false), false},
      {"told to answer as another model", [](ChipSimOptions& o) { o.wrongModel = true; }, 0,
       ModelCheckFrame(model.IspModelWord, false), false},
      {"FLASH erase with the whole loader in XDATA", none, 8, EraseFrame(kAreaFlash), true},
      {"FLASH erase with 7 of 8 loader blocks", none, 7, EraseFrame(kAreaFlash), false},
      {"FLASH erase it is told to refuse", [](ChipSimOptions& o) { o.refuseErase = true; }, 8, EraseFrame(kAreaFlash),
       false},
      {"erase of an unknown area", none, 8, EraseFrame(0x11), false},
      {"last block of the loader", none, 0, BlockFrameAt(kAreaXdata, 896, data), true},
      {"XDATA past the series-4 loader size", none, 0, BlockFrameAt(kAreaXdata, 1024, data), false},
      {"XDATA far past the loader", none, 0, BlockFrameAt(kAreaXdata, 0xFFFF80, data), false},
      {"FLASH block before the loader", none, 0, BlockFrameAt(kAreaFlash, 0, data), false},
      {"last FLASH block", none, 8, BlockFrameAt(kAreaFlash, 0x1F80, data), true},
      {"FLASH block past the flash", none, 8, BlockFrameAt(kAreaFlash, 0x2000, data), false},
      {"FLASH block not on a block boundary", none, 8, BlockFrameAt(kAreaFlash, 0x40, data), false},
      {"page erase of the last page", none, 8, ShortFrame(Bytes{kCmdPageErase, kAreaFlash, 0x00, 0x1C, 0x00}), true},
      {"page erase not on a page boundary", none, 8, ShortFrame(Bytes{kCmdPageErase, kAreaFlash, 0x00, 0x02, 0x00}),
       false},
      {"page erase past the flash", none, 8, ShortFrame(Bytes{kCmdPageErase, kAreaFlash, 0x00, 0x20, 0x00}), false},
      {"unknown command", none, 8, ShortFrame(Bytes{0x33}), false},
  };
  for (const Case& c : cases) {
    ChipSimOptions options;
    options.model = model.code;
    c.configure(options);
    ChipPeer chip(options);
    ToolSide tool(chip);
    // No rate is negotiated, so the loader blocks and the command all travel at the handshake's
    // rate.
    tool.Send(HandshakeBytes());
    for (std::uint32_t i = 0; i < c.loaderBlocks; ++i) {
      tool.Send(WriteBlockFrame(kCmdWriteBlock, kAreaXdata, i, loader));
    }
    // Taken after the loader went in, so a difference later can only come from the command under
    // test.
    const Bytes before = chip.Flash();

    const Bytes reply = tool.Send(c.command);

    ASSERT_EQ(reply.size(), 6u) << c.what;
    // Byte 2 of a frame is the command code, which the answer repeats even when the chip refuses
    // it.
    EXPECT_EQ(reply, Ack(c.accepted ? 0x00 : 0x01, c.command[2])) << c.what;
    if (!c.accepted) {
      EXPECT_EQ(chip.Flash(), before) << c.what;
    }
  }
}

TEST(SimChipPeer, ErasesFlashOnlyUnderTheSeriesOwnLoader) {
  // Without the built-in image LoaderFor returns filler bytes, and there would be no real loader
  // for a changed byte to differ from.
  if (LoaderImage(4).size() != ChipPeer::LoaderSize(4)) GTEST_SKIP() << "the loader images are not built in";
  ChipPeer chip(ChipSimOptions{});  // series 4
  ToolSide tool(chip);
  tool.Send(HandshakeBytes());
  Bytes other = LoaderFor(4);
  // Byte 1000 lies in loader block 7, which covers 896 to 1023, so sending that one block again is
  // enough to restore the loader.
  other[1000] ^= 0x01;
  for (std::uint32_t i = 0; i < 8; ++i) tool.Send(WriteBlockFrame(kCmdWriteBlock, kAreaXdata, i, other));
  // The refusal leaves the session open: the repaired block and the second erase follow without a
  // new handshake.
  EXPECT_EQ(tool.Send(EraseFrame(kAreaFlash)), Ack(0x01, kCmdErase));
  tool.Send(WriteBlockFrame(kCmdWriteBlock, kAreaXdata, 7, LoaderFor(4)));
  EXPECT_EQ(tool.Send(EraseFrame(kAreaFlash)), Ack(0x00, kCmdErase));
}

TEST(SimChipPeer, BytesAtAnotherLineRateAreNotUnderstood) {
  ChipPeer chip(ChipSimOptions{});
  ToolSide tool(chip);
  tool.lineBaud = 9600;
  EXPECT_TRUE(tool.Send(HandshakeBytes()).empty());
  // The handshake is three bytes long, and each one counts as garbled.
  EXPECT_EQ(chip.Counters().garbledIn, 3u);
  tool.lineBaud = 1200;
  EXPECT_EQ(tool.Send(HandshakeBytes()), (Bytes{0x4F, 0x4B, 0x00}));
  // Index 0 asks for AUTO, and the chip answers with index 8, which is 115200.
  EXPECT_EQ(tool.Send(SetBaudFrame(0)), Grant(0, 8));

  // The grant holds from the next byte: the tool's line at 1200 is now wrong.
  EXPECT_TRUE(tool.Send(BaudTestFrame()).empty());
  tool.lineBaud = 115200;
  EXPECT_EQ(tool.Send(BaudTestFrame()), CountingPattern());
  // Within a UART's tolerance the rate still matches.
  tool.lineBaud = 116000;
  // 116000 is about 0.7 percent above the granted 115200.
  EXPECT_EQ(tool.Send(BaudTestFrame()), CountingPattern());
}

TEST(SimChipPeer, HangsUpAtTheChosenStepWithoutAnswering) {
  const ChipModel& model = Model("NR7QKM1003");
  const auto script = ProgramScript(model, TestImage(5000));
  struct Case {
    const char* point;
    const char* step;
  };
  // Each pair maps a hang-up point to the script step it must fall on. "loader" strikes at the
  // first loader write, the "loader start" step, and "block:17" carries the number of the flash
  // block.
  for (const Case& c : {Case{"handshake", "handshake"}, Case{"grant", "set baud"}, Case{"baud-test", "baud test"},
                        Case{"model", "model check"},
                        Case{"loader", "loader start"}, Case{"erase", "erase"}, Case{"block:17", "block 17"}}) {
    ChipSimOptions options;
    options.hangUp = ParseHangUpPoint(c.point);
    // The model is left at its default, which has to accept the script's model word, or the later
    // points would not be reached.
    ChipPeer chip(options);
    ToolSide tool(chip);
    const auto replies = tool.Run(script);
    EXPECT_EQ(tool.hungUpAt, std::optional<std::string>(c.step)) << c.point;
    // The run ends at the hang-up, so the last reply belongs to the step that got no answer.
    EXPECT_TRUE(replies.back().empty()) << c.point;
  }
}

TEST(SimChipPeer, HandshakeAnswerCanBeFramedAndFollowNoise) {
  ChipSimOptions options;
  options.framedHandshake = true;
  options.noiseBytes = 4;
  ChipPeer chip(options);
  ToolSide tool(chip);
  const Bytes answer = tool.Send(HandshakeBytes());
  // The iterator arithmetic below steps back from the end, so the length must hold first: 4 noise
  // bytes, the AA of the frame and the 3 answer bytes.
  ASSERT_EQ(answer.size(), 8u);
  EXPECT_EQ(Bytes(answer.end() - 4, answer.end()), (Bytes{0xAA, 0x4F, 0x4B, 0x00}));
  // The needle is the 4F 4B of the real answer and the haystack the four noise bytes. std::search
  // returns the end of the haystack when nothing matches.
  EXPECT_EQ(std::search(answer.begin(), answer.end() - 4, answer.end() - 3, answer.end() - 1), answer.end() - 4)
      << "the noise holds no OK of its own";
}

TEST(SimChipPeer, WireTimeAndFlashWriteTimeDelayTheAnswer) {
  ChipSimOptions options;
  options.emulateWireTime = true;
  options.flashWriteUs = 500;
  ChipPeer chip(options);
  ToolSide tool(chip);
  const Bytes loader = LoaderFor(4);
  tool.Send(HandshakeBytes());
  tool.Send(SetBaudFrame(0));
  tool.lineBaud = 115200;
  for (std::uint32_t i = 0; i < 8; ++i) tool.Send(WriteBlockFrame(kCmdWriteBlock, kAreaXdata, i, loader));
  tool.Send(EraseFrame(kAreaFlash));

  // Read after the loader and the erase, so the differences below cover a single block write.
  const SimCounters before = chip.Counters();
  const Bytes image = TestImage(128);
  const Frame block = WriteBlockFrame(kCmdWriteBlock, kAreaFlash, 0, image);
  // The whole frame arrives at once, as a pty delivers it; the line would
  // take 137 x 10 / 115200 s = 11893 us, the write 500 us, the answer 521 us.
  PeerActions a;
  // All bytes carry the same arrival time, so any delay in the answer comes from the chip's own
  // account of the line. Only the completed frame produces a transmission.
  for (std::uint8_t b : block) a.Append(chip.Receive(b, 115200, 1'000'000));
  ASSERT_EQ(a.transmissions.size(), 1u);
  // dueAt is the moment the last answer byte is through, 1012914 us here, not the moment the
  // answer starts.
  EXPECT_EQ(a.transmissions[0].dueAt, 1'000'000 + 11893 + 500 + 521);
  const SimCounters after = chip.Counters();
  EXPECT_NEAR(after.wireSeconds - before.wireSeconds, (137 + 6) * 10 / 115200.0, 1e-9);
  EXPECT_NEAR(after.flashSeconds - before.flashSeconds, 500e-6, 1e-12);
}

// The chip gets power a while after the tool started asking: it hears
// nothing before, then answers the first whole request.
TEST(SimChipPeer, AChipPoweredLateHearsNothingUntilItsPowerComes) {
  ChipSimOptions options;
  options.powerLateMs = 1000;
  ChipPeer chip(options);
  ToolSide tool(chip);
  // The second without power counts from the first request. Counted from time 0 it would be over
  // by now, and the first request would be answered.
  tool.now = 5'000'000;
  int requests = 0;
  Bytes answer;
  // The increment runs before the condition is tested again, so requests includes the answered
  // one. The limit of 1000 ends the loop if no answer ever comes.
  for (; answer.empty() && requests < 1000; ++requests, tool.now += 32'000) answer = tool.Send(HandshakeBytes());
  EXPECT_EQ(answer, (Bytes{0x4F, 0x4B, 0x00}));
  // Requests at 0, 32, ... 992 ms go unheard, which makes 32. The one at 1024 ms is answered, so
  // the count is 33.
  EXPECT_EQ(requests, 1000 / 32 + 1 + 1);  // the ones before the power, then the answered one
  EXPECT_EQ(chip.Counters().bytesUnpowered, (1000u / 32 + 1) * 3);

  // Requests still on the line after the answer stand before the first frame.
  tool.Send(HandshakeBytes());
  tool.Send(SetBaudFrame(0));
  EXPECT_EQ(chip.Counters().bytesBeforeFirstFrame, 3u);
  EXPECT_EQ(chip.Baud(), 115200u);
}

// At 1200 baud the baud-test answer alone takes 2.1 s of line time: the
// session's idle time counts from its end, not from the request.
TEST(SimChipPeer, ALongAnswerDoesNotCountAsIdleTime) {
  ChipSimOptions options;
  options.emulateWireTime = true;
  options.autoBaudIndex = 1;  // 1200
  ChipPeer chip(options);
  ToolSide tool(chip);
  tool.Send(HandshakeBytes());
  tool.Send(SetBaudFrame(0));
  std::vector<Transmission> pattern;
  for (std::uint8_t b : BaudTestFrame()) {
    // Receive is called directly because the test needs the due time of the answer, not just its
    // bytes.
    for (Transmission& t : chip.Receive(b, 1200, tool.now).transmissions) pattern.push_back(std::move(t));
  }
  ASSERT_EQ(pattern.size(), 1u);
  tool.now = pattern[0].dueAt + 1000;  // the tool asks for the model right after the last byte
  // Tick is where an idle session would end. Counted from the request, the 2.1 s answer would
  // already exceed the 2 s limit; counted from its end, 1 ms has passed.
  chip.Tick(tool.now);
  EXPECT_TRUE(chip.InSession());
  const ChipModel& model = Model("NR7QKM1003");
  EXPECT_EQ(tool.Send(ModelCheckFrame(model.IspModelWord, true)), Ack(0, kCmdModelCheck));
}

// A tool that lost a session starts again with handshakes at 1200, which
// the chip at its granted rate cannot read: only the idle time ends it.
TEST(SimChipPeer, AnIdleSessionEndsAsAfterAPowerCycle) {
  ChipPeer chip(ChipSimOptions{});
  ToolSide tool(chip);
  tool.Send(HandshakeBytes());
  tool.Send(SetBaudFrame(0));
  ASSERT_EQ(chip.Baud(), 115200u);
  Bytes answer;
  int tries = 0;
  for (; answer.empty() && tries < 1000; ++tries) {
    tool.now += 16'000;  // the tool repeats the request every 16 ms
    // Tick comes before the handshake, so once the session has ended the same try is read at 1200
    // and answered. The unreadable handshakes must not restart the idle time, or the loop would
    // run to its limit.
    chip.Tick(tool.now);
    answer = tool.Send(HandshakeBytes());
  }
  EXPECT_EQ(answer, (Bytes{0x4F, 0x4B, 0x00}));
  // 2 s at 16 ms a try is 125 tries, so 100 leaves some room below that.
  EXPECT_GT(tries, 100) << "the session outlived the 2 s idle time";
}

}  // namespace
}  // namespace nrflash::sim::test
