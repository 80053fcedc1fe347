// SPDX-License-Identifier: MIT
#include "sim/DownloaderPeer.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/sim/ChipScript.h"

namespace nrflash::sim::test {
namespace {

// Checks a simulated downloader box that first stores an image from the tool and then programs or
// verifies a target on its own, telling the tool through unasked reports. A test runs a scripted
// session, then lets the clock run from one wake-up of the box to the next and collects what it
// sends. The raw transmissions are decoded into small report values, progress is checked and
// dropped, and the remaining list is compared with the expected one. Trouble with the target shows
// up only in those reports, after the session's own answers have all been good.
constexpr std::uint32_t kBoxBaud = 460800;  // index 10, what the tool asks the box for
// Sets how long the target's power is missing and also serves as the least gap expected between
// the two reports around it.
constexpr std::uint32_t kPowerDelayMs = 300;

// The part of a report the tests compare. The status byte is reduced to zero or not zero, so two
// different failure values count as equal.
struct Report {
  std::uint8_t kind;
  bool failed;  // st != 0
  std::uint8_t code;

  friend bool operator==(const Report&, const Report&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Report& r) {
    // The int conversions keep the bytes from printing as characters. gtest uses this operator for
    // its failure messages.
    return os << "{0x" << std::hex << int{r.kind} << (r.failed ? " failed " : " ok ") << std::dec << int{r.code} << "}";
  }
};

// Keeps the due time beside the report, so lists can be compared without times while one test
// still checks a gap.
struct TimedReport {
  Report report;
  SimMicros at;
};

// Phase reports share kind 0x80. Code 2 occurs both ok and failed, so the status has to be
// compared along with the code.
const Report P0{0x80, false, 0};
const Report P1Failed{0x80, true, 1};
const Report P2{0x80, false, 2};
const Report P2Failed{0x80, true, 2};
const Report P3{0x80, false, 3};
const Report P4{0x80, false, 4};
const Report PowerOnFailed{0x80, true, 0x11};
// In the expected lists this failure is followed by the normal reports once power is there, while
// 0x11 ends the list.
const Report PowerMissingFailed{0x80, true, 0x12};
// In the cases below, 4 comes before a comparison, which then ends in 0 for equal or 1 for
// different. Codes 2 and 3 stand alone, for no target and for another model.
Report Verify(std::uint8_t code) { return {0x43, false, code}; }

// Each transmission after the session is one 7-byte report: AA 04 kind st x code k.
std::vector<TimedReport> Reports(const std::vector<Transmission>& sent) {
  std::vector<TimedReport> out;
  for (const Transmission& t : sent) {
    EXPECT_EQ(t.baud, kBoxBaud);
    EXPECT_EQ(t.bytes.size(), 7u);
    // EXPECT lets the function go on, and ASSERT cannot be used in a function that returns a
    // value, so this check protects the indexing below.
    if (t.bytes.size() != 7) continue;
    EXPECT_EQ(t.bytes[0], 0xAA);
    EXPECT_EQ(t.bytes[1], 0x04);
    EXPECT_TRUE(CheckByteValid(t.bytes));
    out.push_back({{t.bytes[2], t.bytes[3] != 0, t.bytes[5]}, t.dueAt});
  }
  return out;
}

// Phase and verify reports as a list; the progress reports are checked to
// rise to 100 between "writing" and "write complete".
std::vector<Report> WithoutProgress(const std::vector<TimedReport>& reports) {
  std::vector<Report> out;
  // Starting at -1 allows a first progress value of 0. Each value must be greater than the one
  // before, so a repeated value fails.
  int last = -1;
  bool writing = false;
  for (const TimedReport& r : reports) {
    if (r.report.kind == 0x8C) {
      EXPECT_TRUE(writing) << "progress outside the writing phase";
      EXPECT_GT(int{r.report.code}, last);
      last = r.report.code;
      continue;
    }
    if (r.report == P3) writing = true;
    if (r.report == P4) {
      // Without any progress report last is still -1, so a write that completes silently fails
      // here too.
      EXPECT_EQ(last, 100);
      writing = false;
    }
    out.push_back(r.report);
  }
  return out;
}

const ChipModel& Model(std::string_view name) { return *FindChipByName(name); }

// The capacity comes from the caller, since the target's model can differ from the one the image
// is for.
Bytes TargetFlashHolding(const Bytes& image, std::size_t capacity) {
  Bytes flash = Blocks(image);
  flash.resize(capacity, 0xFF);
  return flash;
}

std::vector<ScriptStep> SessionStart() {
  return {{"handshake", HandshakeBytes(), 1200},
          {"set baud", SetBaudFrame(kDownloaderBaudIndex), 1200},
          {"baud test", BaudTestFrame(), kBoxBaud}};
}

std::vector<ScriptStep> ProgramBoxScript(const ChipModel& model, const Bytes& image) {
  std::vector<ScriptStep> s = SessionStart();
  const Bytes blocks = Blocks(image);
  // Unlike the chip's script, no loader is sent: the erase follows the model check directly.
  s.push_back({"model check", ModelCheckFrame(model.IspModelWord, false), kBoxBaud});
  s.push_back({"erase", EraseFrame(kAreaFlash), kBoxBaud});
  for (std::uint32_t i = 0; i < blocks.size() / 128; ++i) {
    s.push_back({"block " + std::to_string(i), WriteBlockFrame(kCmdWriteBlock, kAreaFlash, i, blocks), kBoxBaud});
  }
  s.push_back({"end", EndFrame(), kBoxBaud});
  return s;
}

Bytes BoxAnswer(const ScriptStep& step) {
  // The last handshake byte is FF, where a chip answers 00.
  if (step.name == "handshake") return {0x4F, 0x4B, 0xFF};
  if (step.name == "set baud") return Grant(0, 10);
  if (step.name == "baud test") return CountingPattern();
  if (step.name == "end") return {};
  return Ack(0, step.bytes[2]);
}

TEST(SimDownloaderPeer, ProgramReportsFollowWhatTheBoxFindsOnItsTarget) {
  const ChipModel& model = Model("NR7QKM1003");
  const Bytes image = TestImage(5000);
  // The 0x33 fill makes an untouched target distinguishable from both an erased and a written one.
  const Bytes oldTarget(FlashCapacityOf(model.code), 0x33);
  struct Case {
    const char* what;
    std::function<void(DownloaderSimOptions&)> configure;
    std::vector<Report> reports;
    bool targetWritten;
  };
  const Case cases[] = {
      {"target present", [](DownloaderSimOptions&) {}, {P0, P2, P3, P4}, true},
      {"no target: the box keeps the image", [](DownloaderSimOptions& o) { o.noTarget = true; }, {P0, P1Failed}, false},
      {"target of another model", [](DownloaderSimOptions& o) { o.targetModel = Model("NR7QKM1004").code; },
       {P0, P2Failed}, false},
      {"target answering as another model", [](DownloaderSimOptions& o) { o.wrongTargetModel = true; },
       {P0, P2Failed}, false},
      {"target power still on", [](DownloaderSimOptions& o) { o.targetPowerOn = true; }, {P0, PowerOnFailed}, false},
      {"target power missing, then present", [](DownloaderSimOptions& o) { o.powerMissingMs = kPowerDelayMs; },
       {P0, PowerMissingFailed, P2, P3, P4}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DownloaderSimOptions options;
    options.targetFlash = oldTarget;
    options.idleResetMs = 0;  // only the reports may end the session
    c.configure(options);
    DownloaderPeer box(options);
    ToolSide tool(box);
    const auto script = ProgramBoxScript(model, image);

    const auto replies = tool.Run(script);
    ASSERT_EQ(replies.size(), script.size());
    // The answers are the same in every case, even with no target, because the box turns to the
    // target only after the end step.
    for (std::size_t i = 0; i < script.size(); ++i) EXPECT_EQ(replies[i], BoxAnswer(script[i])) << script[i].name;
    const auto reports = Reports(tool.RunClock());

    EXPECT_EQ(WithoutProgress(reports), c.reports);
    // The image stays in the box whether or not the target could be written.
    EXPECT_EQ(box.StoredImage(), Blocks(image));
    const std::size_t capacity = FlashCapacityOf(options.targetModel);
    EXPECT_EQ(box.Flash(), c.targetWritten ? TargetFlashHolding(image, capacity) : Bytes(capacity, 0x33));
    EXPECT_FALSE(box.InSession()) << "after its reports the box waits for a handshake";
    if (options.powerMissingMs) {
      ASSERT_GE(reports.size(), 3u);
      // Progress starts only after P3, so raw entries 1 and 2 are the power failure and P2. Their
      // gap must be at least 300 x 1000 = 300000 us.
      EXPECT_GE(reports[2].at - reports[1].at, SimMicros{kPowerDelayMs} * 1000);
    }
  }
}

TEST(SimDownloaderPeer, VerifyReportsCompareTheTargetWithTheImageChecksum) {
  const ChipModel& model = Model("NR7QKM1003");
  const Bytes target = TargetFlashHolding(TestImage(5000), FlashCapacityOf(model.code));
  Bytes changed = target;
  // Byte 4321 lies inside the 5000-byte image, and flipping its lowest bit moves the byte sum by
  // one.
  changed[4321] ^= 0x01;
  struct Case {
    const char* what;
    std::function<void(DownloaderSimOptions&)> configure;
    std::vector<Report> reports;
  };
  const Case cases[] = {
      {"equal", [&](DownloaderSimOptions& o) { o.targetFlash = target; }, {Verify(4), Verify(0)}},
      {"one bit differs", [&](DownloaderSimOptions& o) { o.targetFlash = changed; }, {Verify(4), Verify(1)}},
      {"target of another model", [&](DownloaderSimOptions& o) { o.targetModel = Model("NR7QKM1019").code; },
       {Verify(3)}},
      {"no target", [](DownloaderSimOptions& o) { o.noTarget = true; }, {Verify(2)}},
      {"target power still on", [&](DownloaderSimOptions& o) { o.targetPowerOn = true; }, {PowerOnFailed}},
      {"target power missing, then present",
       [&](DownloaderSimOptions& o) {
         // The flash is needed here as well, since the check goes on to compare once the power is
         // present.
         o.targetFlash = target;
         o.powerMissingMs = 50;
       },
       {PowerMissingFailed, Verify(4), Verify(0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DownloaderSimOptions options;
    c.configure(options);
    DownloaderPeer box(options);
    ToolSide tool(box);
    std::vector<ScriptStep> script = SessionStart();
    // The checksum covers the whole flash, with the FF bytes after the image, not just the image.
    // No image is sent in this session.
    script.push_back({"target check", TargetCheckFrame(model.IspModelWord, SumChecksum(target)), kBoxBaud});

    const auto replies = tool.Run(script);
    EXPECT_TRUE(replies.back().empty()) << "0x0F is answered by reports only";
    EXPECT_EQ(WithoutProgress(Reports(tool.RunClock())), c.reports);
  }
}

TEST(SimDownloaderPeer, HangsUpAfterItsFirstReportWhenToldTo) {
  const ChipModel& model = Model("NR7QKM1003");
  DownloaderSimOptions options;
  options.hangUp = ParseHangUpPoint("reports");
  DownloaderPeer box(options);
  ToolSide tool(box);
  tool.Run(ProgramBoxScript(model, TestImage(5000)));
  // The "reports" point lies after the last step, so the script itself must get through.
  ASSERT_FALSE(tool.hungUp);
  // The box must have a wake-up pending after the end step, as the optional is read without a
  // check.
  PeerActions a = box.Tick(*box.NextWakeUp());
  EXPECT_EQ(a.transmissions.size(), 1u);
  // The report and the hang-up come out of the same Tick, and no further wake-up may remain.
  EXPECT_TRUE(a.hangUp);
  EXPECT_FALSE(box.NextWakeUp().has_value());
}

TEST(SimDownloaderPeer, CancelStopsTheReportsAndTheTargetWrite) {
  const ChipModel& model = Model("NR7QKM1003");
  const Bytes image = TestImage(5000);
  DownloaderPeer box(DownloaderSimOptions{});
  ToolSide tool(box);
  tool.Run(ProgramBoxScript(model, image));

  // Run the box until it reports writing, then cancel.
  std::vector<TimedReport> reports;
  // The empty test has to come first, as back() needs an element. The loop stops only if P3 is the
  // last report of its Tick.
  while (reports.empty() || !(reports.back().report == P3)) {
    const auto wake = box.NextWakeUp();
    ASSERT_TRUE(wake.has_value());
    // The tool's clock follows the box, so the cancel below is sent at the moment the writing
    // started.
    tool.now = *wake;
    for (const TimedReport& r : Reports(box.Tick(tool.now).transmissions)) reports.push_back(r);
  }
  EXPECT_TRUE(tool.Send(CancelFrame()).empty());

  EXPECT_TRUE(tool.RunClock().empty());
  EXPECT_FALSE(box.InSession());
  // The write had begun but not finished, so the target must not hold the complete image.
  EXPECT_NE(box.Flash(), TargetFlashHolding(image, FlashCapacityOf(model.code)));
  // Cancel ended the session, so the box listens at 1200 again and the tool has to leave the fast
  // rate.
  tool.lineBaud = 1200;
  EXPECT_EQ(tool.Send(HandshakeBytes()), (Bytes{0x4F, 0x4B, 0xFF}));
}

}  // namespace
}  // namespace nrflash::sim::test
