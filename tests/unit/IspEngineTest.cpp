// SPDX-License-Identifier: MIT
#include "isp/IspEngine.h"

#include <gtest/gtest.h>

#include "tests/support/FakeIspHost.h"

namespace nrflash {
namespace {

using test::Ack;
using test::BaudPattern;
using test::Bytes;
using test::FakeIspHost;
using test::Grant;
using test::Report;
using test::SentFrame;

// Runs IspEngine through whole programming and verify sessions on a simulated clock, with
// FakeIspHost standing in for the serial link, the timers, the log and the controls. A frame the
// engine sends goes to the host's peer function, whose returned bytes come back as the answer; an
// empty return is silence. ScriptedChip and ScriptedBox are the two usual peers, and cases wrap
// them to refuse, damage or withhold single answers. The host must be given the engine's address
// before a session starts. Afterwards the cases compare what the host recorded: frames, opens, log
// lines, timers and outcomes.
const Bytes kHandshake{0xC1, 0x83, 0x07};

// Answers like a chip's boot loader; `status` decides each acknowledgement.
struct ScriptedChip {
  // The third byte tells the engine who answered: 0x00 is a chip, 0xFF in ScriptedBox is the
  // downloader.
  Bytes answer{0x4F, 0x4B, 0x00};
  // An index into the engine's table of baud rates, not a rate; 8 makes the engine reopen the link
  // at 115200.
  std::uint8_t grant = 8;
  // Zero accepts a command and a non-zero value refuses it. By default everything is accepted.
  std::function<std::uint8_t(const Bytes&)> status = [](const Bytes&) { return std::uint8_t{0}; };

  Bytes operator()(const Bytes& f) {
    // The handshake is three bytes without the 0x55 start of the other frames, so it is matched
    // whole before f[2] is read as a command code.
    if (f == kHandshake) return answer;
    switch (f[2]) {
      case kCmdSetBaud: return Grant(grant);
      case kCmdBaudTest: return BaudPattern();
      case kCmdModelCheck: case kCmdErase: case kCmdWriteBlock: case kCmdPageErase: return Ack(status(f));
      // Other frames, such as the end frame, get no answer, and the engine must finish without
      // one.
      default: return {};
    }
  }
};

// Answers like the downloader box; `reports` follow the end command (program)
// or the target check (verify).
struct ScriptedBox {
  Bytes reports;
  Bytes operator()(const Bytes& f) {
    if (f == kHandshake) return {0x4F, 0x4B, 0xFF};
    switch (f[2]) {
      case kCmdSetBaud: return Grant(10);
      case kCmdBaudTest: return BaudPattern();
      case kCmdModelCheck: case kCmdErase: case kCmdWriteBlock: return Ack();
      case kCmdEnd: case kCmdTargetCheck: return reports;
      default: return {};
    }
  }
};

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Fills the image with i * 13 + 1, cut to 8 bits. Bytes 128 apart differ by 128, so neighbouring
// blocks have different contents, while blocks two apart are equal and are told apart by their
// address. The capacity must cover blocks * 128 bytes.
ImagePtr MakeImage(std::uint32_t blocks, std::uint32_t capacity = 0x2000) {
  auto img = std::make_shared<FirmwareImage>();
  img->bytes.resize(capacity);
  for (std::size_t i = 0; i < capacity; ++i) img->bytes[i] = static_cast<std::uint8_t>(i * 13 + 1);
  img->BlockCount = blocks;
  img->DownloadLength = blocks * 128u;
  // A fixed number, not a sum over the bytes above; the verify frame expects to find it again.
  img->ImageChecksum = 0x0012ABCD;
  return img;
}

// Holds one host and one engine for cases that need a single session. Table-driven cases build a
// fresh pair per row instead, so that log, outcomes and timers of one row cannot show up in the
// next, and use the fixture just for Job.
class IspEngineTest : public ::testing::Test {
 protected:
  IspEngineTest() { host.engine = &engine; }

  // Describes a job whose image has the given number of blocks. The loader length sets how many
  // XDATA blocks go out: 1024 bytes are 8 blocks of 128.
  IspJob Job(std::uint32_t blocks = 3, std::size_t loaderBytes = 1024) {
    loader.assign(loaderBytes, 0x5A);
    // Each loader byte ends up holding the number of its block, 0 to 7 for 1024 bytes, so two
    // loader blocks cannot be confused by content.
    for (std::size_t i = 0; i < loader.size(); ++i) loader[i] = static_cast<std::uint8_t>(i / 128);
    IspJob job;
    job.image = MakeImage(blocks);
    job.ImageChecksum = 0x0012ABCD;
    job.modelWord = 0xE808;
    job.loader = loader;
    job.UpgradeBaudIndex = 0;
    return job;
  }

  // (command, block index) of every block write, in order.
  std::vector<std::pair<std::uint8_t, int>> BlockWrites() const {
    std::vector<std::pair<std::uint8_t, int>> out;
    for (const auto& s : host.SentWithCommand(kCmdWriteBlock)) {
      // The address is three bytes, highest first. Bytes 00 06 80 give 0x0680, or 1664, and 1664 /
      // 128 is block 13.
      const int address = s.bytes[4] << 16 | s.bytes[5] << 8 | s.bytes[6];
      out.push_back({s.bytes[3], address / 128});
    }
    return out;
  }

  // Must stay declared before the engine: members are built in order, and the engine's initialiser
  // takes this host.
  FakeIspHost host;
  IspEngine engine{host};
  Bytes loader;
};

// The full path with a chip that accepts everything: handshake, baud change, model check, loader,
// erase, image, end. It fixes both the order of the frames and the texts the user sees, so a
// change to either shows up here first.
TEST_F(IspEngineTest, ProgramThroughTheChipsBootLoader) {
  host.peer = ScriptedChip{};
  engine.StartIspProgram(Job(3));
  host.RunUntilEnded();

  ASSERT_EQ(host.outcomes, std::vector{IspOutcome::Written});
  // Handshake at 1200, then the granted 115200.
  ASSERT_EQ(host.opens.size(), 2u);
  EXPECT_EQ(host.opens[0].second, 1200u);
  EXPECT_EQ(host.opens[1].second, 115200u);
  EXPECT_EQ(host.sent.front().bytes, kHandshake);
  // After the start byte 0x55 come the length 2, the command 0x01 and the job's baud index 0. The
  // last byte is the XOR of those three: 2 ^ 1 ^ 0 = 3.
  EXPECT_EQ(host.SentWithCommand(kCmdSetBaud).at(0).bytes, (Bytes{0x55, 0x02, 0x01, 0x00, 0x03}));
  EXPECT_EQ(host.SentWithCommand(kCmdModelCheck).at(0).bytes, ModelCheckFrame(0xE808, true));

  // Loader: block 0 twice, then 1..7 into XDATA; erase; image blocks 0..2.
  std::vector<std::pair<std::uint8_t, int>> expected{{kAreaXdata, 0}};
  for (int i = 0; i < 8; ++i) expected.push_back({kAreaXdata, i});
  for (int i = 0; i < 3; ++i) expected.push_back({kAreaFlash, i});
  EXPECT_EQ(BlockWrites(), expected);
  EXPECT_EQ(host.SentWithCommand(kCmdErase).at(0).bytes, EraseFrame(kAreaFlash));
  EXPECT_EQ(host.sent.back().bytes, EndFrame());
  // MakeImage gives the same bytes on each call, so a second image can stand for the one in the
  // job.
  EXPECT_EQ(host.SentWithCommand(kCmdWriteBlock).back().bytes, WriteBlockFrame(kCmdWriteBlock, kAreaFlash, 2, MakeImage(3)->bytes));

  const std::vector<std::string> log = host.LogTexts();
  ASSERT_EQ(log.size(), 8u);
  EXPECT_EQ(log[0], "--> 正在同步中...");
  EXPECT_EQ(log[1], "--> 已连接目标芯片！");
  EXPECT_EQ(log[2], "--> 核对 MCU 型号... ");
  EXPECT_EQ(log[3], "-->  擦除flash...");
  EXPECT_EQ(log[4], "--> 正在擦除目标芯片... ");
  EXPECT_EQ(log[5], "--> 正在写入目标芯片...");
  EXPECT_EQ(log[6], "--> 写目标芯片完成！");
  // rfind with position 0 matches a prefix only. The elapsed time that follows is left open.
  EXPECT_EQ(log[7].rfind("--> 结束升级，耗时：", 0), 0u);
  EXPECT_TRUE(host.RedLines().empty());

  EXPECT_FALSE(host.LinkOpen());
  EXPECT_FALSE(host.busyControls);
  EXPECT_EQ(host.progress, 100);
  EXPECT_EQ(engine.Step(), IspStep::Idle);
  // A timer still running would go on ticking into an engine that has already gone idle.
  for (IspTimer t : {IspTimer::Sync, IspTimer::Reopen, IspTimer::BaudTest, IspTimer::Reply})
    EXPECT_FALSE(host.TimerRunning(t));
}

// A station gives each chip its own copy of the image once it answered:
// that copy is written, blocks and all; once blocks went out it is too late.
TEST_F(IspEngineTest, AChipsOwnImageGivenWhenItAnsweredIsTheOneWritten) {
  // The copy has four blocks against the job's three and differs from the pattern in block 3, at
  // byte 389. Writing that block with 0xEE in it therefore proves that both the block count and
  // the bytes came from the copy.
  auto own = std::make_shared<FirmwareImage>(*MakeImage(4));
  own->bytes[3 * 128 + 5] = 0xEE;
  own->ImageChecksum = 0x00AA0001;
  ScriptedChip chip;
  bool tooLate = true;
  host.peer = [&](const Bytes& f) {
    // Tries to swap the image while a flash block is being sent. The flag turns false as soon as
    // one such attempt is accepted and stays false, so a single wrong acceptance during the
    // transfer is enough to fail the case.
    if (f.size() > 3 && f[2] == kCmdWriteBlock && f[3] == kAreaFlash) tooLate = engine.UseImage(MakeImage(1)) ? false : tooLate;
    return chip(f);
  };
  bool accepted = false;
  // Runs when the engine reports who answered, before any block has gone out. This is the moment
  // at which a new image is still accepted.
  host.onAnswered = [&](bool) { accepted = engine.UseImage(own); };
  engine.StartIspProgram(Job(3));
  host.RunUntilEnded();
  ASSERT_EQ(host.outcomes, std::vector{IspOutcome::Written});
  EXPECT_TRUE(accepted);
  EXPECT_TRUE(tooLate) << "an image taken while its blocks went out";
  const auto blocks = host.SentWithCommand(kCmdWriteBlock);
  ASSERT_FALSE(blocks.empty());
  EXPECT_EQ(blocks.back().bytes, WriteBlockFrame(kCmdWriteBlock, kAreaFlash, 3, own->bytes));
  EXPECT_FALSE(engine.UseImage(own)) << "no operation runs";
}

TEST_F(IspEngineTest, BaudTestIsFramedByPausesAndItsAnswerHandledAfterThem) {
  host.peer = ScriptedChip{};
  engine.StartIspProgram(Job(1));
  host.RunUntilEnded();
  // The first open is the one at 1200 baud for the handshake, so the second is the reopen at the
  // granted rate and the first close is the one between them. All times are milliseconds of the
  // host's clock.
  const auto reopen = host.opens.at(1).first;
  const auto test = host.SentWithCommand(kCmdBaudTest).at(0).at;
  const auto model = host.SentWithCommand(kCmdModelCheck).at(0).at;
  // 100 ms settle after closing, 10 ms before reopening, then a 100 ms
  // quiet line before the request and 100 ms after it.
  EXPECT_GE(reopen - host.closes.at(0), 110u);
  EXPECT_GE(test - reopen, 100u);
  EXPECT_GE(model - test, 100u);
  EXPECT_EQ(host.SentWithCommand(kCmdBaudTest).at(0).baud, 115200u);
}

// An answer counts when the bytes 4F 4B are found, with or without the AA in front, and the byte
// after them decides between chip and box. Noise ahead of 4F is skipped, but anything other than
// 4B right behind it rejects the answer, even if a 4B follows later.
TEST_F(IspEngineTest, HandshakeAnswers) {
  struct Case {
    const char* what;
    Bytes bytes;
    bool accepted;
    bool downloader;
  };
  const Case cases[] = {
      {"leading noise is dropped", {0x00, 0x4F, 0x4B, 0x00}, true, false},
      {"framed answer from the box", {0xAA, 0x4F, 0x4B, 0xFF}, true, true},
      {"direct answer from the box", {0x4F, 0x4B, 0xFF}, true, true},
      {"framed answer without K", {0xAA, 0x4F, 0x00}, false, false},
      {"framed answer without O", {0xAA, 0x00}, false, false},
      {"O without K", {0x4F, 0x00, 0x4B}, false, false},
  };
  for (const Case& c : cases) {
    FakeIspHost h;
    IspEngine e(h);
    h.engine = &e;
    e.StartIspProgram(Job());
    // No peer is set, so nobody answers and the engine is still in its handshake when the bytes
    // are delivered by hand.
    h.Run(200);
    ASSERT_EQ(e.Step(), IspStep::Handshake) << c.what;
    h.Deliver(c.bytes, h.now);
    h.Run(1);
    EXPECT_EQ(e.Step() == IspStep::BaudGrant, c.accepted) << c.what;
    EXPECT_EQ(e.ViaDownloader(), c.downloader) << c.what;
    if (c.accepted) {
      // A chip is asked for the job's baud index, which is 0 here; the box is asked for index 10
      // whatever the job says.
      const Bytes expectedBaud = SetBaudFrame(c.downloader ? 10 : 0);
      EXPECT_EQ(h.sent.back().bytes, expectedBaud) << c.what;
    } else {
      // Still synchronising: the request keeps going out.
      const auto before = h.sent.size();
      // A request takes 25 ms on the line and can go out on a 16 ms tick, so the next one may
      // leave after 32 ms. Waiting 40 ms leaves room for one more.
      h.Run(40);
      EXPECT_GT(h.sent.size(), before) << c.what;
      EXPECT_EQ(h.sent.back().bytes, kHandshake) << c.what;
    }
  }
}

// Separates what the engine tolerates after the baud request from what ends the session. A wrong
// check byte and a late handshake answer in front of the grant are tolerated; a non-zero status
// and an index outside the rate table are not.
TEST_F(IspEngineTest, BaudGrantCases) {
  struct Case {
    const char* what;
    Bytes grant;
    bool proceeds;
    std::vector<std::string> red;
  };
  Bytes badCheck = Grant(8);
  badCheck.back() ^= 0xFF;
  const Case cases[] = {
      {"a wrong check byte is accepted", badCheck, true, {}},
      // A late answer to the handshake request before, from a peer that
      // answers every request it heard.
      {"a late handshake answer before it is skipped", Concat({Bytes{0x4F, 0x4B, 0x00}, Grant(8)}), true, {}},
      {"a late framed answer before it is skipped", Concat({Bytes{0xAA, 0x4F, 0x4B, 0xFF}, Grant(8)}), true, {}},
      {"refused", Grant(8, 1), false, {"--> 停止升级!"}},
      {"index beyond the table", Grant(12), false, {"--> 波特率索引无效!", "--> 停止升级!"}},
  };
  for (const Case& c : cases) {
    FakeIspHost h;
    IspEngine e(h);
    h.engine = &e;
    ScriptedChip chip;
    // Replaces just the answer to the baud request. The size test keeps the three-byte handshake
    // from being taken for a command frame.
    h.peer = [&](const Bytes& f) { return f.size() > 3 && f[2] == kCmdSetBaud ? c.grant : chip(f); };
    e.StartIspProgram(Job());
    h.Run(2000);
    // A model check request is the proof that the session got past both the grant and the baud
    // test that follows it.
    EXPECT_EQ(!h.SentWithCommand(kCmdModelCheck).empty(), c.proceeds) << c.what;
    EXPECT_EQ(h.RedLines(), c.red) << c.what;
    if (!c.proceeds) {
      EXPECT_EQ(h.outcomes, std::vector{IspOutcome::Failed}) << c.what;
    }
  }
}

TEST_F(IspEngineTest, WrongBaudTestByteStopsTheOperation) {
  ScriptedChip chip;
  host.peer = [&](const Bytes& f) {
    Bytes r = chip(f);
    // Changes one byte of the expected pattern. The engine must treat a single wrong byte as an
    // unusable line and stop before it sends the model check.
    if (f.size() > 3 && f[2] == kCmdBaudTest) r[7] = 0x08;
    return r;
  };
  engine.StartIspProgram(Job());
  host.RunUntilEnded();
  EXPECT_EQ(host.RedLines(), (std::vector<std::string>{"--> 波特率测试出错!", "--> 停止升级!"}));
  EXPECT_EQ(host.outcomes, std::vector{IspOutcome::Failed});
  EXPECT_TRUE(host.SentWithCommand(kCmdModelCheck).empty());
  EXPECT_FALSE(host.LinkOpen());
}

// The number of loader blocks follows from the bytes in the job, not from a fixed count: 1024
// bytes give 8 + 1 writes and 2048 give 16 + 1.
TEST_F(IspEngineTest, LoaderLengthFollowsTheSeries) {
  for (std::size_t bytes : {std::size_t{1024}, std::size_t{2048}}) {
    FakeIspHost h;
    IspEngine e(h);
    h.engine = &e;
    h.peer = ScriptedChip{};
    e.StartIspProgram(Job(1, bytes));
    h.RunUntilEnded();
    int xdataWrites = 0;
    for (const auto& s : h.SentWithCommand(kCmdWriteBlock)) xdataWrites += s.bytes[3] == kAreaXdata;
    EXPECT_EQ(xdataWrites, static_cast<int>(bytes / 128) + 1) << bytes;  // block 0 twice
    EXPECT_EQ(h.outcomes, std::vector{IspOutcome::Written});
  }
}

// With a block count of zero, the acknowledged erase must lead straight to the end frame, without
// a flash write. The session still counts as written, so the completion line is logged just before
// the one with the elapsed time.
TEST_F(IspEngineTest, AnImageWithoutBlocksEndsAfterTheErase) {
  host.peer = ScriptedChip{};
  engine.StartIspProgram(Job(0));
  host.RunUntilEnded();
  EXPECT_EQ(host.outcomes, std::vector{IspOutcome::Written});
  for (auto [area, block] : BlockWrites()) EXPECT_EQ(area, kAreaXdata);
  EXPECT_EQ(host.sent.back().bytes, EndFrame());
  EXPECT_EQ(host.LogTexts().at(host.LogTexts().size() - 2), "--> 写目标芯片完成！");
}

// Flash can be rewritten only after an erase, and the erase takes a whole page of 8 blocks.
// Refusing block 13 therefore sends the engine back to block 8, not to 13: blocks 0 to 13 go out,
// then 8 to 15.
TEST_F(IspEngineTest, RefusedImageBlockRewritesItsPage) {
  ScriptedChip chip;
  bool refused = false;
  chip.status = [&](const Bytes& f) -> std::uint8_t {
    // Block 13 starts at 13 * 128 = 1664, or 0x0680, hence the 06 and 80 in the address bytes.
    const bool block13 = f[2] == kCmdWriteBlock && f[3] == kAreaFlash && f[5] == 0x06 && f[6] == 0x80;
    if (block13 && !refused) {
      refused = true;
      return 1;
    }
    return 0;
  };
  // The peer gets a copy of the chip, so status has to be set before this line. The copied
  // function still reaches the local flag, because it was captured by reference.
  host.peer = chip;
  engine.StartIspProgram(Job(16));
  host.RunUntilEnded();
  ASSERT_EQ(host.outcomes, std::vector{IspOutcome::Written});

  std::vector<int> image;
  for (auto [area, block] : BlockWrites())
    if (area == kAreaFlash) image.push_back(block);
  std::vector<int> expected;
  for (int i = 0; i <= 13; ++i) expected.push_back(i);
  for (int i = 8; i < 16; ++i) expected.push_back(i);
  EXPECT_EQ(image, expected);
  ASSERT_EQ(host.SentWithCommand(kCmdPageErase).size(), 1u);
  // The page erase names the refused block itself; the rewrite then starts at the page's first
  // block.
  EXPECT_EQ(host.SentWithCommand(kCmdPageErase)[0].bytes, PageEraseFrame(kAreaFlash, 13));
  EXPECT_EQ(host.RedLines(), std::vector<std::string>{"--> 发生错误，正重写..."});
  const auto log = host.LogTexts();
  EXPECT_NE(std::find(log.begin(), log.end(), "--> 擦除PAGE... "), log.end());
}

// Loader blocks go to XDATA, where a refused block can simply be sent again: 3 appears twice, no
// page is erased and the loader does not start over.
TEST_F(IspEngineTest, RefusedLoaderBlockIsSentAgain) {
  ScriptedChip chip;
  int loaderBlock3 = 0;
  chip.status = [&](const Bytes& f) -> std::uint8_t {
    // Block 3 lies at 384, or 0x0180. The counter stands last in the chain, so it rises for writes
    // of this block alone, and the comparison refuses just the first of them.
    return f[2] == kCmdWriteBlock && f[3] == kAreaXdata && f[6] == 0x80 && f[5] == 0x01 && ++loaderBlock3 == 1;
  };
  host.peer = chip;
  engine.StartIspProgram(Job(1));
  host.RunUntilEnded();
  ASSERT_EQ(host.outcomes, std::vector{IspOutcome::Written});
  std::vector<int> xdata;
  for (auto [area, block] : BlockWrites())
    if (area == kAreaXdata) xdata.push_back(block);
  EXPECT_EQ(xdata, (std::vector<int>{0, 0, 1, 2, 3, 3, 4, 5, 6, 7}));
  EXPECT_TRUE(host.SentWithCommand(kCmdPageErase).empty());
}

// A low address byte of 0x80 belongs to odd blocks, so block 1 is refused on every pass while
// block 0 is accepted. The engine erases the page eight times before it gives up. Each refusal
// also logs a red notice, so only the last two red lines are compared.
TEST_F(IspEngineTest, APageRefusedOverAndOverEndsTheOperation) {
  ScriptedChip chip;
  chip.status = [](const Bytes& f) -> std::uint8_t { return f[2] == kCmdWriteBlock && f[3] == kAreaFlash && f[6] == 0x80; };
  host.peer = chip;
  engine.StartIspProgram(Job(4));
  host.RunUntilEnded();
  EXPECT_EQ(host.outcomes, std::vector{IspOutcome::Failed});
  EXPECT_EQ(host.SentWithCommand(kCmdPageErase).size(), 8u);
  const auto red = host.RedLines();
  ASSERT_GE(red.size(), 2u);
  EXPECT_EQ(red[red.size() - 2], "--> 重写次数过多!");
  EXPECT_EQ(red.back(), "--> 停止升级!");
}

// The rewrite limit counts refusals in a row: a refusal followed by the
// transfer moving past the refused block starts the count afresh, while the
// page's earlier blocks written again do not.
TEST_F(IspEngineTest, RewriteLimitCountsRefusalsInARow) {
  struct Case {
    const char* what;
    std::function<bool(int block, int attempt)> refuse;  // attempt: 1 for the block's first write
    IspOutcome outcome;
    std::size_t pageErases;
  };
  // In the first row, blocks 8 to 15 are each refused once and block 15 twice. Every retry gets
  // past the block refused before, so nine refusals and nine erases still end well. In the second
  // row, blocks 8 to 12 are accepted again on each pass, but that must not reset the count, since
  // block 13 itself is never passed.
  const Case cases[] = {
      // Nine refusals of page 1, never more than two in a row.
      {"one-off refusals spread over a page",
       [](int block, int attempt) { return block >= 8 && block < 16 && (attempt == 1 || (block == 15 && attempt == 2)); },
       IspOutcome::Written, 9},
      {"a block in the middle of its page refused every time", [](int block, int) { return block == 13; },
       IspOutcome::Failed, 8},
  };
  for (const Case& c : cases) {
    FakeIspHost h;
    IspEngine e(h);
    h.engine = &e;
    ScriptedChip chip;
    std::map<int, int> attempts;
    chip.status = [&](const Bytes& f) -> std::uint8_t {
      // Leaves loader writes and other commands out of the attempt counts.
      if (f[2] != kCmdWriteBlock || f[3] != kAreaFlash) return 0;
      const int block = (f[4] << 16 | f[5] << 8 | f[6]) / 128;
      // The map starts a block at zero, so its first write is passed on as attempt 1.
      return c.refuse(block, ++attempts[block]);
    };
    h.peer = chip;
    e.StartIspProgram(Job(24));
    h.RunUntilEnded();
    EXPECT_EQ(h.outcomes, std::vector{c.outcome}) << c.what;
    EXPECT_EQ(h.SentWithCommand(kCmdPageErase).size(), c.pageErases) << c.what;
    const auto red = h.RedLines();
    const bool tooMany = std::find(red.begin(), red.end(), "--> 重写次数过多!") != red.end();
    EXPECT_EQ(tooMany, c.outcome == IspOutcome::Failed) << c.what;
  }
}

// These three refusals end the session at once, with no second try. A wrong model logs its own
// line and no stop line, while the other two log both. The loader row refuses all XDATA writes,
// yet the first one already ends the session, unlike a refusal later in the loader.
TEST_F(IspEngineTest, RefusalsByStep) {
  struct Case {
    const char* what;
    std::function<bool(const Bytes&)> refuse;
    std::vector<std::string> red;
  };
  const Case cases[] = {
      {"model check", [](const Bytes& f) { return f[2] == kCmdModelCheck; }, {"--> 芯片型号不匹配， 请重新选择！"}},
      {"first loader block",
       [](const Bytes& f) { return f[2] == kCmdWriteBlock && f[3] == kAreaXdata; },
       {"-->  擦除xdata失败!", "--> 停止升级!"}},
      {"flash erase", [](const Bytes& f) { return f[2] == kCmdErase; }, {"-->  擦除Flash失败!", "--> 停止升级!"}},
  };
  for (const Case& c : cases) {
    FakeIspHost h;
    IspEngine e(h);
    h.engine = &e;
    ScriptedChip chip;
    chip.status = [&](const Bytes& f) -> std::uint8_t { return c.refuse(f); };
    h.peer = chip;
    e.StartIspProgram(Job());
    h.RunUntilEnded();
    EXPECT_EQ(h.outcomes, std::vector{IspOutcome::Failed}) << c.what;
    EXPECT_EQ(h.RedLines(), c.red) << c.what;
    EXPECT_FALSE(h.LinkOpen()) << c.what;
  }
}

// With the box in between, no loader is sent: the image goes to the box, and the box programs the
// target and reports on it after the end command. The session therefore lasts until a final
// report, not until the last block.
TEST_F(IspEngineTest, ProgramThroughTheDownloaderBox) {
  host.peer = ScriptedBox{Concat({Report(0x80, 0, 0), Report(0x80, 0, 2), Report(0x8C, 0, 55), Report(0x80, 0, 0x12),
                                  Report(0x80, 0, 3), Report(0x80, 0, 4)})};
  std::vector<int> progressSeen;
  engine.StartIspProgram(Job(3));
  host.RunUntilEnded();
  ASSERT_EQ(host.outcomes, std::vector{IspOutcome::Written});
  EXPECT_EQ(host.SentWithCommand(kCmdSetBaud).at(0).bytes, SetBaudFrame(10));
  EXPECT_EQ(host.opens.at(1).second, 460800u);
  // No loader: model check, erase, the image, end.
  for (auto [area, block] : BlockWrites()) EXPECT_EQ(area, kAreaFlash);
  EXPECT_EQ(BlockWrites().size(), 3u);
  const std::vector<std::string> expected{
      "--> 正在同步中...",           "--> 已连接到下载器！",   "--> 下载目标文件到下载器...",
      "--> 下载已完成，准备写入目标芯片！", "--> 正在检测目标芯片...", "--> 已连接到目标芯片！",
      "--> 正在擦除目标芯片...",       "--> 正在写入目标芯片...",
  };
  auto log = host.LogTexts();
  // The final line carries the elapsed time, so it is left out of the list and compared by its
  // beginning.
  ASSERT_EQ(log.size(), expected.size() + 1);
  EXPECT_EQ(std::vector(log.begin(), log.end() - 1), expected);
  EXPECT_EQ(log.back().rfind("--> 写目标芯片完成！耗时：", 0), 0u);
  EXPECT_EQ(host.progress, 55);  // the end keeps the last reported percent
  EXPECT_FALSE(host.LinkOpen());
}

// A report with status 1 usually ends the session, and its code selects the outcome and text. Code
// 0x12 is the exception: it asks the user to switch on the target's power and the engine keeps
// waiting, so a later code 4 still ends as Written. A missing target has an outcome of its own, as
// the box has kept the image.
TEST_F(IspEngineTest, DownloaderEndings) {
  struct Case {
    const char* what;
    Bytes reports;
    IspOutcome outcome;
    std::vector<std::string> red;
  };
  const Case cases[] = {
      {"no target: the box keeps the image", Concat({Report(0x80, 0, 0), Report(0x80, 1, 1)}), IspOutcome::StoredNoTarget,
       {"--> 没有检测到目标芯片， 请检查硬件连接！", "--> 目标文件已下载到下载器，可用下载器进行脱机烧录！"}},
      {"wrong target model", Report(0x80, 1, 2), IspOutcome::Failed, {"--> 芯片型号不匹配， 请重新选择！"}},
      {"write error", Report(0x80, 1, 3), IspOutcome::Failed, {"--> 写目标芯片出错， 请重试！"}},
      {"power still on", Report(0x80, 1, 0x11), IspOutcome::Failed, {"--> 目标板的电源没有断开，请断开后再重试！"}},
      {"power missing, then written", Concat({Report(0x80, 1, 0x12), Report(0x80, 0, 4)}), IspOutcome::Written,
       {"--> 请给目标板上电！"}},
  };
  for (const Case& c : cases) {
    FakeIspHost h;
    IspEngine e(h);
    h.engine = &e;
    h.peer = ScriptedBox{c.reports};
    e.StartIspProgram(Job());
    h.RunUntilEnded();
    EXPECT_EQ(h.outcomes, std::vector{c.outcome}) << c.what;
    EXPECT_EQ(h.RedLines(), c.red) << c.what;
  }
}

TEST_F(IspEngineTest, DownloaderReportsWithBadCheckOrUnknownKindChangeNothing) {
  Bytes bad = Report(0x80, 0, 4);
  // Without this change the report would mean that the target is written and would end the
  // session. With a wrong check byte it has to be dropped.
  bad.back() ^= 1;
  host.peer = ScriptedBox{Concat({bad, Report(0x99, 0, 4), Report(0x80, 0, 0x12)})};
  engine.StartIspProgram(Job());
  host.Run(5000);
  EXPECT_TRUE(host.outcomes.empty());
  EXPECT_EQ(engine.Step(), IspStep::DownloaderWrite);
  EXPECT_TRUE(host.RedLines().empty());
  // No timeout while the box works on its target.
  host.Run(60000);
  EXPECT_EQ(engine.Step(), IspStep::DownloaderWrite);
}

// Reports are seven bytes, but a stray byte must not shift every later one.
TEST_F(IspEngineTest, DownloaderReportsResynchroniseAfterStrayBytes) {
  struct Case {
    const char* what;
    bool verify;
    Bytes reports;
    IspOutcome outcome;
    std::vector<std::string> lines;  // expected among the log lines
  };
  Bytes badCheck = Report(0x80, 0, 3);
  badCheck.back() ^= 0x20;
  const Case cases[] = {
      {"a stray byte before the first report", false,
       Concat({Bytes{0x07}, Report(0x80, 0, 0), Report(0x80, 0, 2), Report(0x80, 0, 3), Report(0x80, 0, 4)}),
       IspOutcome::Written, {"--> 下载已完成，准备写入目标芯片！", "--> 已连接到目标芯片！", "--> 正在写入目标芯片..."}},
      {"noise between reports", false,
       Concat({Report(0x80, 0, 0), Bytes{0x13, 0xAA}, Report(0x80, 0, 2), Bytes{0xAA, 0x04, 0x80}, Report(0x80, 0, 4)}),
       IspOutcome::Written, {"--> 已连接到目标芯片！"}},
      {"a report with a bad check byte, then a good one", false,
       Concat({Report(0x80, 0, 0), badCheck, Report(0x80, 0, 4)}), IspOutcome::Written, {}},
      {"verify: noise before and between reports", true,
       Concat({Bytes{0x00, 0xAA}, Report(0x43, 0, 4), Bytes{0x55}, Report(0x43, 0, 0)}), IspOutcome::VerifyEqual,
       {"--> 已连接到目标芯片，正在校验..."}},
  };
  for (const Case& c : cases) {
    FakeIspHost h;
    IspEngine e(h);
    h.engine = &e;
    h.peer = ScriptedBox{c.reports};
    if (c.verify) {
      e.StartIspVerify(Job());
    } else {
      e.StartIspProgram(Job());
    }
    // The argument limits the simulated time, so a lost final report shows up as a missing
    // outcome.
    h.RunUntilEnded(20000);
    EXPECT_EQ(h.outcomes, std::vector{c.outcome}) << c.what;
    const auto log = h.LogTexts();
    for (const std::string& line : c.lines)
      EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << c.what << ": " << line;
    EXPECT_TRUE(h.RedLines().empty()) << c.what;
  }
}

// Here the box compares checksums itself and answers with reports of kind 0x43. Code 4 says that
// checking has begun, 0 means equal and 1 different, while 2 and 3 mean no target and the wrong
// model. The two mismatching results differ in kind: unequal checksums are a finding, a missing
// target is a failure.
TEST_F(IspEngineTest, VerifyThroughTheDownloaderBox) {
  struct Case {
    Bytes reports;
    IspOutcome outcome;
    std::string last;
  };
  const Case cases[] = {
      {Concat({Report(0x43, 0, 4), Report(0x43, 0, 0)}), IspOutcome::VerifyEqual,
       "--> 目标文件校验码和芯片程序校验码一致，校验成功！耗时："},
      {Report(0x43, 0, 1), IspOutcome::VerifyDiffers, "--> 目标文件校验码和芯片程序校验码不一致， 校验失败！"},
      {Report(0x43, 0, 2), IspOutcome::Failed, "--> 没有检测到目标芯片,请检查硬件连接！"},
      {Report(0x43, 0, 3), IspOutcome::Failed, "--> 芯片型号不匹配，请重新选择！"},
  };
  for (const Case& c : cases) {
    FakeIspHost h;
    IspEngine e(h);
    h.engine = &e;
    h.peer = ScriptedBox{c.reports};
    IspJob job = Job();
    job.image = nullptr;  // verify needs only the checksum
    e.StartIspVerify(job);
    h.RunUntilEnded();
    EXPECT_EQ(h.outcomes, std::vector{c.outcome});
    // The model word 0xE808 goes out low byte first, as 08 E8, but the checksum goes out high byte
    // first, as 00 12 AB CD. The last byte, 9C, is the XOR of everything after the 0x55.
    EXPECT_EQ(h.SentWithCommand(kCmdTargetCheck).at(0).bytes,
              (Bytes{0x55, 0x07, 0x0F, 0x08, 0xE8, 0x00, 0x12, 0xAB, 0xCD, 0x9C}));
    EXPECT_TRUE(h.SentWithCommand(kCmdModelCheck).empty());
    EXPECT_EQ(h.log.back().text.rfind(c.last, 0), 0u) << c.last;
  }
}

// Verifying with a chip erases XDATA instead of flash and sends loader blocks 0 to 7 once each,
// without the doubled block 0 seen when programming. The outcome is VerifyDone and not
// VerifyEqual: the engine reports no comparison of its own in this case.
TEST_F(IspEngineTest, VerifyWithTheChipWritesOnlyTheLoader) {
  host.peer = ScriptedChip{};
  IspJob job = Job();
  job.image = nullptr;
  engine.StartIspVerify(job);
  host.RunUntilEnded();
  ASSERT_EQ(host.outcomes, std::vector{IspOutcome::VerifyDone});
  EXPECT_EQ(host.SentWithCommand(kCmdErase).at(0).bytes, EraseFrame(kAreaXdata));
  std::vector<std::pair<std::uint8_t, int>> expected;
  for (int i = 0; i < 8; ++i) expected.push_back({kAreaXdata, i});
  EXPECT_EQ(BlockWrites(), expected);
  const auto log = host.LogTexts();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[2], "--> 正在进行校验...");
  EXPECT_EQ(log[3], "--> 写目标芯片完成！");
  EXPECT_EQ(log[4].rfind("--> 结束升级，耗时：", 0), 0u);
}

// What the engine tells its host besides the log: who answered, how far each
// phase got, and why the operation ended, in its own words.
TEST(IspEngineFacts, WhoAnsweredHowFarAndWhy) {
  // Makes a chip that refuses one command. A negative block refuses it wherever it occurs;
  // otherwise just the write of that flash block is refused.
  auto refuse = [](std::uint8_t cmd, int block = -1) {
    ScriptedChip chip;
    // Both values are captured by copy, because the chip is used long after this helper has
    // returned.
    chip.status = [cmd, block](const Bytes& f) {
      const bool hit = f[2] == cmd && (block < 0 || (f[3] == kAreaFlash && (f[4] << 16 | f[5] << 8 | f[6]) / 128 == block));
      return std::uint8_t{hit ? std::uint8_t{1} : std::uint8_t{0}};
    };
    return chip;
  };
  struct Case {
    const char* what;
    std::function<Bytes(const Bytes&)> peer;
    IspOutcome outcome;
    std::vector<bool> answers;  // viaDownloader of each ChipAnswered
    std::string failure;
    std::optional<IspPhase> lastPhase;  // none: no phase began
  };
  const Case cases[] = {
      {"written", ScriptedChip{}, IspOutcome::Written, {false}, "", IspPhase::Image},
      {"through the box", ScriptedBox{Concat({Report(0x80, 0, 0), Report(0x8C, 0, 40), Report(0x80, 0, 4)})},
       IspOutcome::Written, {true}, "", IspPhase::Target},
      {"erase refused", refuse(kCmdErase), IspOutcome::Failed, {false}, "-->  擦除Flash失败!", IspPhase::Loader},
      // The rewrite notices before it are no failure.
      {"a block refused for good", refuse(kCmdWriteBlock, 1), IspOutcome::Failed, {false}, "--> 重写次数过多!",
       IspPhase::Image},
      {"silent after the handshake", [](const Bytes& f) { return f == kHandshake ? Bytes{0x4F, 0x4B, 0x00} : Bytes{}; },
       IspOutcome::Failed, {false}, "--> 芯片无应答，超时!", std::nullopt},
  };
  for (const Case& c : cases) {
    FakeIspHost h;
    IspEngine e(h);
    h.engine = &e;
    h.peer = c.peer;
    IspJob job;
    job.image = MakeImage(3);
    job.modelWord = 0xE808;
    job.loader.assign(1024, 0x5A);
    e.StartIspProgram(job);
    h.RunUntilEnded();
    ASSERT_EQ(h.outcomes, std::vector{c.outcome}) << c.what;
    // The host gets one failure text per session, and it is empty when the session succeeded.
    EXPECT_EQ(h.failures, std::vector{c.failure}) << c.what;
    std::vector<bool> answers;
    for (const auto& a : h.answers) answers.push_back(a.viaDownloader);
    EXPECT_EQ(answers, c.answers) << c.what;
    EXPECT_EQ(h.events.back(), "ended") << c.what;
    // Within a phase the count only grows, up to its total.
    if (!c.lastPhase) {
      // Silence right after the handshake ends the session before the loader or image has begun,
      // so no progress may have been reported.
      EXPECT_TRUE(h.phases.empty()) << c.what;
      continue;
    }
    ASSERT_FALSE(h.phases.empty()) << c.what;
    EXPECT_EQ(h.phases.back().phase, *c.lastPhase) << c.what;
    for (std::size_t i = 1; i < h.phases.size(); ++i) {
      // The count starts again with a new phase, so only neighbours within the same phase are
      // compared.
      if (h.phases[i].phase != h.phases[i - 1].phase) continue;
      EXPECT_GE(h.phases[i].done, h.phases[i - 1].done) << c.what << " at " << i;
      EXPECT_LE(h.phases[i].done, h.phases[i].total) << c.what;
    }
    if (c.outcome == IspOutcome::Written && c.lastPhase == IspPhase::Image) {
      EXPECT_EQ(h.phases.back().done, 3) << c.what;
      EXPECT_EQ(h.phases.back().total, 3) << c.what;
    }
  }
}

// The cancel notice has to reach the host before the end notice, so that a listener knows the
// reason by the time it sees the end.
TEST_F(IspEngineTest, ACancelEndsWithTheUsersWordsAndTheEndComesLast) {
  host.peer = [](const Bytes&) { return Bytes{}; };
  engine.StartIspProgram(Job(2));
  host.Run(300);
  engine.CancelIspOperation();
  host.RunUntilEnded();
  EXPECT_EQ(host.outcomes, std::vector{IspOutcome::Cancelled});
  EXPECT_EQ(host.failures, std::vector<std::string>{"--> 操作已被用户取消!"});
  EXPECT_TRUE(host.answers.empty());
  EXPECT_EQ(host.events, (std::vector<std::string>{"cancelled", "ended"}));
}

TEST_F(IspEngineTest, CancelInEachPhase) {
  struct Case {
    const char* what;
    std::function<Bytes(const Bytes&)> peer;
    std::uint32_t runMs;
    IspStep step;
    bool cancelFrameFirst;
  };
  const Case cases[] = {
      {"handshake", [](const Bytes&) { return Bytes{}; }, 300, IspStep::Handshake, false},
      {"block transfer", [](const Bytes& f) { return f[2] == kCmdWriteBlock && f[3] == kAreaFlash ? Bytes{} : ScriptedChip{}(f); },
       3000, IspStep::Blocks, false},
      {"downloader writing the target", ScriptedBox{Report(0x80, 0, 0)}, 3000, IspStep::DownloaderWrite, true},
  };
  for (const Case& c : cases) {
    FakeIspHost h;
    IspEngine e(h);
    h.engine = &e;
    h.peer = c.peer;
    e.StartIspProgram(Job(2));
    h.Run(c.runMs);
    ASSERT_EQ(e.Step(), c.step) << c.what;
    const auto before = h.sent.size();
    e.CancelIspOperation();
    h.Run(500);
    std::vector<Bytes> after;
    // Collects just the frames sent after the cancel. The chip gets an end frame alone, while a
    // box already working on its target gets a cancel frame first and then the end frame.
    for (auto i = before; i < h.sent.size(); ++i) after.push_back(h.sent[i].bytes);
    std::vector<Bytes> expected;
    if (c.cancelFrameFirst) expected.push_back(CancelFrame());
    expected.push_back(EndFrame());
    EXPECT_EQ(after, expected) << c.what;
    EXPECT_EQ(h.RedLines(), std::vector<std::string>{"--> 操作已被用户取消!"}) << c.what;
    EXPECT_EQ(h.outcomes, std::vector{IspOutcome::Cancelled}) << c.what;
    EXPECT_FALSE(h.LinkOpen()) << c.what;
    EXPECT_FALSE(h.busyControls) << c.what;
    EXPECT_EQ(h.imageReleased, 1) << c.what;
    EXPECT_EQ(e.Step(), IspStep::Idle) << c.what;
    for (IspTimer t : {IspTimer::Sync, IspTimer::Reopen, IspTimer::BaudTest, IspTimer::Reply})
      EXPECT_FALSE(h.TimerRunning(t)) << c.what;
  }
}

// Differs from a cancel in two ways: no end frame goes out, and the image is not released, so it
// can be used again.
TEST_F(IspEngineTest, StopForAModeChangeSendsNothingMore) {
  host.peer = [](const Bytes& f) { return f[2] == kCmdWriteBlock && f[3] == kAreaFlash ? Bytes{} : ScriptedChip{}(f); };
  engine.StartIspProgram(Job(2));
  host.Run(3000);
  ASSERT_EQ(engine.Step(), IspStep::Blocks);
  const auto before = host.sent.size();
  engine.StopIspOperation();
  host.Run(500);
  EXPECT_EQ(host.sent.size(), before);
  EXPECT_EQ(host.RedLines(), std::vector<std::string>{"--> 停止升级!"});
  EXPECT_FALSE(host.LinkOpen());
  EXPECT_FALSE(host.busyControls);
  EXPECT_FALSE(host.TimerRunning(IspTimer::Reply));
  EXPECT_EQ(host.imageReleased, 0);
  EXPECT_EQ(engine.Step(), IspStep::Idle);
}

// With no session running there is nothing to stop or log, and no outcome may be reported; the
// request to release the image is still passed on.
TEST_F(IspEngineTest, CancelWhileIdleOnlyReleasesTheImage) {
  engine.CancelIspOperation();
  EXPECT_TRUE(host.log.empty());
  EXPECT_TRUE(host.sent.empty());
  EXPECT_EQ(host.imageReleased, 1);
  EXPECT_TRUE(host.outcomes.empty());
}

// Waiting for the first answer has no time limit, as the user may still have to power the chip: a
// minute passes without an outcome. Once the chip has answered, a missing reply ends the session
// after replyTimeoutMs.
TEST_F(IspEngineTest, SilentChipTimesOutButTheHandshakeWaits) {
  host.peer = [](const Bytes&) { return Bytes{}; };
  engine.StartIspProgram(Job());
  host.Run(60000);
  EXPECT_EQ(engine.Step(), IspStep::Handshake);
  EXPECT_TRUE(host.outcomes.empty());

  FakeIspHost h;
  IspEngine e(h, IspSettings{.replyTimeoutMs = 2000});
  h.engine = &e;
  ScriptedChip chip;
  h.peer = [&](const Bytes& f) { return f[2] == kCmdModelCheck ? Bytes{} : chip(f); };
  e.StartIspProgram(Job());
  h.RunUntilEnded();
  EXPECT_EQ(h.outcomes, std::vector{IspOutcome::Failed});
  EXPECT_EQ(h.RedLines(), (std::vector<std::string>{"--> 芯片无应答，超时!", "--> 停止升级!"}));
  const auto modelSent = h.SentWithCommand(kCmdModelCheck).at(0).at;
  // The last log line is the stop after the timeout, so it must come at least 2000 ms after the
  // unanswered request.
  EXPECT_GE(h.log.back().at - modelSent, 2000u);
}

// A tick may come between the adapter's finding the fault and its telling
// the engine: that send finds the fault flag, ends the operation and sends
// nothing on the dead link.
TEST_F(IspEngineTest, LinkFaultStopsTheOperationAtTheNextSend) {
  host.peer = [](const Bytes&) { return Bytes{}; };
  engine.StartIspProgram(Job());
  host.Run(100);
  host.CloseLink();  // the adapter closed the failed link
  // Sets the flag without calling OnLinkFault, so the engine has to notice the fault by itself at
  // the next handshake request.
  host.linkFault = true;
  host.Run(100);
  EXPECT_EQ(host.outcomes, std::vector{IspOutcome::LinkLost});
  EXPECT_EQ(host.RedLines(), std::vector<std::string>{"--> 停止升级!"});
  EXPECT_FALSE(host.TimerRunning(IspTimer::Sync));
  EXPECT_EQ(engine.Step(), IspStep::Idle);
  EXPECT_EQ(host.sendsOnClosedLink, 0);
  EXPECT_FALSE(host.linkFault);
  // The session has already reported its outcome, so the late notice must not add a second one.
  engine.OnLinkFault();  // the adapter's word arrives after the stop
  EXPECT_EQ(host.outcomes.size(), 1u);
}

// The adapter found the link dead (read error, hang-up, device gone),
// closed it and tells the engine, whatever step it is in.
TEST_F(IspEngineTest, LinkFaultEndsTheOperationAtOnceInEveryStep) {
  // Wraps a peer so that it ignores the frames picked by the first function. Without the reply the
  // engine stays in the step that sent the frame, which is how the rows reach their steps.
  auto silentAt = [](std::function<bool(const Bytes&)> silent, std::function<Bytes(const Bytes&)> peer) {
    return [=](const Bytes& f) { return silent(f) ? Bytes{} : peer(f); };
  };
  auto command = [](std::uint8_t code) { return [code](const Bytes& f) { return f.size() > 2 && f[0] == 0x55 && f[2] == code; }; };
  auto loaderBlock = [](int index) {
    // Compares the low address byte alone, which works for index 0 and 1 but not beyond: 2 * 128
    // is 256 and does not fit in a byte. Index 0 also matches other even blocks, but the engine is
    // already held at the first.
    return [index](const Bytes& f) { return f[0] == 0x55 && f[2] == kCmdWriteBlock && f[3] == kAreaXdata && f[6] == index * 128; };
  };
  struct Case {
    const char* what;
    std::function<Bytes(const Bytes&)> peer;
    bool verify;
    IspStep step;
  };
  const Case cases[] = {
      {"handshake wait", [](const Bytes&) { return Bytes{}; }, false, IspStep::Handshake},
      {"baud grant", silentAt(command(kCmdSetBaud), ScriptedChip{}), false, IspStep::BaudGrant},
      {"baud test", silentAt(command(kCmdBaudTest), ScriptedChip{}), false, IspStep::BaudTest},
      {"model check", silentAt(command(kCmdModelCheck), ScriptedChip{}), false, IspStep::ModelCheck},
      {"loader set-up", silentAt(loaderBlock(0), ScriptedChip{}), false, IspStep::FirstLoaderBlock},
      {"loader", silentAt(loaderBlock(1), ScriptedChip{}), false, IspStep::LoaderBlocks},
      {"erase", silentAt(command(kCmdErase), ScriptedChip{}), false, IspStep::Erase},
      {"image blocks", silentAt([](const Bytes& f) { return f[2] == kCmdWriteBlock && f[3] == kAreaFlash; }, ScriptedChip{}),
       false, IspStep::Blocks},
      {"downloader reports", ScriptedBox{}, false, IspStep::DownloaderWrite},
      {"downloader verify reports", ScriptedBox{}, true, IspStep::DownloaderVerify},
  };
  for (const Case& c : cases) {
    FakeIspHost h;
    IspEngine e(h);
    h.engine = &e;
    h.peer = c.peer;
    if (c.verify) {
      e.StartIspVerify(Job(2));
    } else {
      e.StartIspProgram(Job(2));
    }
    // Long enough for every row to reach its step, yet short of the reply timeout, as the empty
    // outcome list confirms.
    h.Run(3000);
    ASSERT_EQ(e.Step(), c.step) << c.what;
    ASSERT_TRUE(h.outcomes.empty()) << c.what;
    const auto sentBefore = h.sent.size();
    h.CloseLink();
    h.linkFault = true;
    e.OnLinkFault();
    // At once: no clock has run.
    EXPECT_EQ(h.outcomes, std::vector{IspOutcome::LinkLost}) << c.what;
    EXPECT_EQ(h.RedLines(), std::vector<std::string>{"--> 停止升级!"}) << c.what;
    EXPECT_EQ(e.Step(), IspStep::Idle) << c.what;
    EXPECT_FALSE(h.busyControls) << c.what;
    EXPECT_FALSE(h.linkFault) << c.what << ": the stop answered the fault";
    // Ten more seconds would bring out a forgotten timer, either as another frame or as a second
    // outcome.
    h.Run(10000);
    EXPECT_EQ(h.sent.size(), sentBefore) << c.what;
    EXPECT_EQ(h.outcomes.size(), 1u) << c.what;
    EXPECT_EQ(h.imageReleased, 0) << c.what << ": the image stays for the next attempt";
    for (IspTimer t : {IspTimer::Sync, IspTimer::Reopen, IspTimer::BaudTest, IspTimer::Reply})
      EXPECT_FALSE(h.TimerRunning(t)) << c.what;
  }
}

// An idle engine must not clear the flag either, since the fault was not answered by any stop.
TEST_F(IspEngineTest, LinkFaultWhileIdleChangesNothing) {
  host.linkFault = true;
  engine.OnLinkFault();
  EXPECT_TRUE(host.outcomes.empty());
  EXPECT_TRUE(host.log.empty());
  EXPECT_TRUE(host.linkFault) << "left for the next start button to clear";
}

// The port cannot be opened again at the granted rate (the adapter was
// unplugged between close and reopen): nothing can answer any more.
TEST_F(IspEngineTest, AReopenAtTheGrantedRateThatFailsEndsTheOperation) {
  ScriptedChip chip;
  host.peer = [&](const Bytes& f) {
    // Set when the baud request arrives, so the first open at 1200 baud has worked and just the
    // reopen fails. The failed attempt is recorded as well, which is why two opens are expected.
    if (f[0] == 0x55 && f[2] == kCmdSetBaud) host.openFails = true;
    return chip(f);
  };
  engine.StartIspProgram(Job());
  host.Run(1000);
  // A link that worked before counts as LinkLost; LinkNotOpened is the outcome when the very first
  // open fails.
  EXPECT_EQ(host.outcomes, std::vector{IspOutcome::LinkLost});
  EXPECT_EQ(host.RedLines(), std::vector<std::string>{"--> 停止升级!"});
  EXPECT_EQ(host.opens.size(), 2u);
  EXPECT_TRUE(host.SentWithCommand(kCmdBaudTest).empty());
  EXPECT_EQ(engine.Step(), IspStep::Idle);
  EXPECT_FALSE(host.busyControls);
  EXPECT_FALSE(host.TimerRunning(IspTimer::BaudTest));
}

// At 1200 baud a request takes 25 ms and the tick comes every 16 ms. A chip
// powered 12 s late must find no backlog of requests: each one has left
// before the next goes, and the session then runs as usual.
// Requests repeat while nobody answers, one after the other has left; each
// keeps unread input, as an answer to the one before may be arriving, while
// every framed request purges it.
TEST_F(IspEngineTest, HandshakeRequestsNeverOutrunTheLineNorDropAnAnswer) {
  ScriptedChip chip;
  const std::uint32_t poweredAt = host.now + 12000;
  host.peer = [&](const Bytes& f) { return f == kHandshake && host.now < poweredAt ? Bytes{} : chip(f); };
  engine.StartIspProgram(Job(1));
  host.RunUntilEnded();
  EXPECT_EQ(host.outcomes, std::vector{IspOutcome::Written});
  int requests = 0;
  const SentFrame* last = nullptr;
  for (const SentFrame& s : host.sent) {
    // Holds in both directions: handshake requests keep unread input, and all other frames discard
    // it.
    EXPECT_EQ(s.keptInput, s.bytes == kHandshake);
    if (s.bytes != kHandshake) continue;
    ++requests;
    if (last) {
      // The send time is in milliseconds and doneUs in microseconds, so it is widened to 64 bits
      // before the multiplication.
      EXPECT_GE(std::uint64_t{s.at} * 1000, last->doneUs) << "a request went while the one before was leaving";
    }
    last = &s;
  }
  // Twelve silent seconds at one request per 40 ms would be 300. Requests 32 ms apart come to
  // about 375, so the bound leaves some slack but catches long pauses.
  EXPECT_GT(requests, 12000 / 40) << "the line was kept busy";
}

// When the first open fails, the controls are free again, nothing is sent and the log is not
// cleared, so its earlier lines stay visible.
TEST_F(IspEngineTest, LinkThatCannotBeOpenedStartsNothing) {
  host.openFails = true;
  engine.StartIspProgram(Job());
  host.Run(100);
  EXPECT_EQ(host.outcomes, std::vector{IspOutcome::LinkNotOpened});
  EXPECT_TRUE(host.sent.empty());
  EXPECT_FALSE(host.busyControls);
  EXPECT_EQ(host.logClears, 0);
}

// The bytes are a valid chip answer, delivered before any session exists. They must not disturb
// the session started afterwards, which has to run its own handshake and end as written.
TEST_F(IspEngineTest, BytesArrivingWhileIdleAreIgnored) {
  host.Deliver({0x4F, 0x4B, 0x00}, host.now);
  host.Run(10);
  host.peer = ScriptedChip{};
  engine.StartIspProgram(Job(1));
  host.RunUntilEnded();
  EXPECT_EQ(host.outcomes, std::vector{IspOutcome::Written});
}

}  // namespace
}  // namespace nrflash
