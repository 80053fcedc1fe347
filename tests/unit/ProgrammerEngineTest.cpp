// SPDX-License-Identifier: MIT
// The programmer engine against a recording host and a scripted programmer:
// the whole sequence, replies in and out of order, progress reports, cancel
// at every step, the failures that end a download, and the hold while the
// window is in ISP mode.
#include <gtest/gtest.h>

#include <numeric>

#include "core/ChipCatalog.h"
#include "tests/support/FakeProgrammerHost.h"

namespace nrflash {
namespace {

using test::Bytes;
using test::FakeProgrammerHost;
using test::InReport;
using test::Progress;
using test::Request;

ImagePtr Image(std::uint32_t capacity, std::uint8_t seed = 1) {
  auto image = std::make_shared<FirmwareImage>();
  image->bytes.resize(capacity);
  for (std::size_t i = 0; i < capacity; ++i) image->bytes[i] = static_cast<std::uint8_t>(i * 7 + seed);
  image->ImageChecksum = SumChecksum(image->bytes);
  return image;
}

ProgrammerJob Job(const char* model = "NR7QKM1003", bool limitOn = false, std::uint32_t limit = 0) {
  const ChipModel& m = *FindChipByName(model);
  ProgrammerJob job;
  job.image = Image(FlashCapacityOf(m.code));
  job.modelWord = m.ProgrammerModelWord;
  job.modelName = std::string(m.DisplayName);
  job.BurnLimitEnabled = limitOn;
  job.BurnLimit = limit;
  job.fileTag = FileTag{'b', 'l', 'i', 'n', 'k', 0, 0, 0};
  return job;
}

struct Fixture {
  FakeProgrammerHost host;
  ProgrammerEngine engine{host, ProgrammerSettings{.replyTimeoutMs = 10000}};
  Fixture() { host.engine = &engine; }
};

const std::vector<std::string> kDownloadLines = {
    "--> 升级开始",   "--> 发送mcu型号", "--> 获取FlashID", "--> 设置长度", "--> 正在发送数据",
    "--> 数据发送完成", "--> 获取校验码",  "--> 校验成功",    "--> 烧录成功!",
};

TEST(ProgrammerEngine, DownloadsEveryCapacity) {
  struct Case {
    const char* model;
    std::uint32_t fullBlocks, finalBytes;
  };
  for (const Case& c : {Case{"NR7QKM1003", 136, 32}, Case{"NR7QKM1010", 273, 4}, Case{"NR7QKM1014", 546, 8}}) {
    Fixture f;
    const ProgrammerJob job = Job(c.model);
    f.engine.StartProgrammerDownload(job);
    EXPECT_EQ(f.engine.DownloadStep(), ProgrammerStep::Start);
    // Nothing goes out before the 100 ms pause is over.
    f.host.Run(99);
    EXPECT_TRUE(f.host.sent.empty()) << c.model;
    f.host.RunUntilEnded();

    ASSERT_EQ(f.host.outcomes, std::vector{ProgrammerOutcome::Stored}) << c.model;
    EXPECT_EQ(f.host.failures, std::vector<std::string>{""}) << c.model;
    EXPECT_EQ(f.host.sent.front().at, 1100u);
    EXPECT_EQ(f.host.LogTexts(), kDownloadLines) << c.model;
    EXPECT_TRUE(f.host.RedLines().empty());
    EXPECT_EQ(f.host.programmer.image, job.image->bytes) << c.model;

    // start, model, flash id, length, the blocks, checksum, file tag - in that order.
    std::vector<Request> order;
    for (const auto& s : f.host.sent) order.push_back(test::RequestOf(s.bytes));
    std::vector<Request> expected{Request::Start, Request::Model, Request::FlashId, Request::Length};
    expected.insert(expected.end(), c.fullBlocks + 1, Request::Data);
    expected.insert(expected.end(), {Request::Checksum, Request::FileTag});
    EXPECT_EQ(order, expected) << c.model;

    const auto data = f.host.SentOf(Request::Data);
    const OutReport& last = data.back().bytes;
    EXPECT_EQ(last[1], c.finalBytes + 2) << c.model;
    EXPECT_EQ((last[2] << 8) | last[3], static_cast<int>(c.fullBlocks)) << c.model;
    EXPECT_EQ(f.host.progressRange, (std::pair<int, int>{0, static_cast<int>(c.fullBlocks)}));
    EXPECT_EQ(f.host.progress, static_cast<int>(c.fullBlocks));
    EXPECT_EQ(f.engine.DataBlockCount(), c.fullBlocks);

    EXPECT_EQ(f.host.downloadingShown, (std::vector<bool>{true, false}));
    EXPECT_EQ(f.host.readerStarts, 1);
    EXPECT_EQ(f.engine.DownloadStep(), ProgrammerStep::Idle);
    EXPECT_FALSE(f.host.TimerRunning(ProgrammerTimer::Reply));
  }
}

TEST(ProgrammerEngine, ReportsCarryTheJob) {
  Fixture f;
  f.engine.StartProgrammerDownload(Job("NR7QKM1014", true, 1000));
  f.host.RunUntilEnded();
  const OutReport model = f.host.SentOf(Request::Model).front().bytes;
  EXPECT_EQ(model[3], 0x20);
  EXPECT_EQ(model[4], 0xC2);
  EXPECT_EQ(std::string(model.begin() + 5, model.begin() + 15), "NR7QKM1014");
  EXPECT_EQ(Bytes(model.begin() + 20, model.begin() + 25), (Bytes{0x01, 0x00, 0x00, 0x03, 0xE8}));
  const OutReport length = f.host.SentOf(Request::Length).front().bytes;
  EXPECT_EQ(length[3], 0x80);
  const OutReport tag = f.host.SentOf(Request::FileTag).front().bytes;
  EXPECT_EQ(Bytes(tag.begin() + 3, tag.begin() + 11), (Bytes{'b', 'l', 'i', 'n', 'k', 0, 0, 0}));
  EXPECT_EQ(tag[32], 0x01);

  // A shorter name after a longer one leaves nothing of the longer behind.
  f.host.sent.clear();
  f.host.outcomes.clear();
  ProgrammerJob shorter = Job("NR7QKM1014");
  shorter.modelName = "NR7";
  f.engine.StartProgrammerDownload(shorter);
  f.host.RunUntilEnded();
  const OutReport again = f.host.SentOf(Request::Model).front().bytes;
  EXPECT_EQ(Bytes(again.begin() + 5, again.begin() + 25),
            (Bytes{'N', 'R', '7', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// A reply with another code is ignored at every step; the right one after it
// moves the sequence on as if the stray one had never come.
TEST(ProgrammerEngine, StrayRepliesAreIgnoredAtEveryStep) {
  Fixture f;
  const Bytes strays[] = {InReport(kReplyData), InReport(kReplyFileTag), InReport(kReplyChecksum), Progress(0x13),
                          InReport(0x7F)};
  std::size_t strayCount = 0;
  f.host.peer = [&](const OutReport& r) {
    // Each stray arrives before the real answer.
    for (const Bytes& s : strays) {
      if (test::RequestOf(r) == Request::Data && s[1] == kReplyData) continue;  // that one is the right answer there
      if (test::RequestOf(r) == Request::Checksum && s[1] == kReplyChecksum) continue;
      if (test::RequestOf(r) == Request::FileTag && s[1] == kReplyFileTag) continue;
      f.host.Deliver(s, f.host.now + 1);
      ++strayCount;
    }
    return f.host.programmer.Answer(r);
  };
  f.host.replyDelayMs = 2;
  // A reply before the start report went out is not its answer either.
  f.engine.StartProgrammerDownload(Job());
  f.host.DeliverNow(InReport(kReplyStart));
  f.host.RunUntilEnded();
  EXPECT_EQ(f.host.outcomes, std::vector{ProgrammerOutcome::Stored});
  EXPECT_EQ(f.host.LogTexts(), kDownloadLines);
  EXPECT_EQ(f.host.SentOf(Request::Start).size(), 1u);
  EXPECT_EQ(f.host.SentOf(Request::Data).size(), 137u);
  EXPECT_GT(strayCount, 500u);
}

TEST(ProgrammerEngine, ProgressReportsWhileIdleOnly) {
  Fixture f;
  for (std::uint8_t s : {0x14, 0x11, 0x12, 0x13, 0x24, 0x21, 0x20, 0x10, 0x55}) f.host.DeliverNow(Progress(s));
  EXPECT_EQ(f.host.LogTexts(), (std::vector<std::string>{"--> 芯片1：擦除flash", "--> 芯片1：写flash",
                                                          "--> 芯片1：校验内部晶振", "--> 芯片1：烧录完成",
                                                          "--> 芯片2：擦除flash", "--> 芯片2：写flash",
                                                          "--> 芯片2：出错", "--> 芯片1：出错!"}));
  EXPECT_EQ(f.host.RedLines(), (std::vector<std::string>{"--> 芯片2：出错", "--> 芯片1：出错!"}));

  // A new burn cycle clears the log first.
  f.host.DeliverNow(Progress(0x30));
  EXPECT_EQ(f.host.logClears, 1);
  EXPECT_EQ(f.host.LogTexts(), (std::vector<std::string>{"--> 芯片1：开始同步", "--> 芯片2：开始同步"}));

  // Replies while idle, and progress while downloading, are ignored.
  f.host.DeliverNow(InReport(kReplyData));
  f.host.DeliverNow(InReport(kReplyStart));
  EXPECT_EQ(f.host.log.size(), 2u);
  f.host.peer = [&](const OutReport& r) {
    f.host.Deliver(Progress(0x30), f.host.now);
    f.host.Deliver(Progress(0x10), f.host.now);
    return f.host.programmer.Answer(r);
  };
  f.engine.StartProgrammerDownload(Job());
  f.host.RunUntilEnded();
  EXPECT_EQ(f.host.logClears, 1);
  EXPECT_TRUE(f.host.RedLines().empty());

  // Idle again: no timeout, however long nothing comes.
  f.host.Run(600000);
  EXPECT_EQ(f.host.outcomes.size(), 1u);
  f.host.DeliverNow(Progress(0x23));
  EXPECT_EQ(f.host.LogTexts().back(), "--> 芯片2：烧录完成");
}

TEST(ProgrammerEngine, CancelAtEveryStep) {
  // Cancel as soon as the step is reached: (step, data blocks acknowledged first).
  struct Case {
    ProgrammerStep step;
    bool beforeStartReport;
  };
  using S = ProgrammerStep;
  for (const Case& c : {Case{S::Start, true}, Case{S::Start, false}, Case{S::Model, false}, Case{S::FlashId, false},
                        Case{S::Length, false}, Case{S::Data, false}, Case{S::LastData, false}, Case{S::Checksum, false},
                        Case{S::FileTag, false}}) {
    Fixture f;
    f.host.replyDelayMs = 5;
    f.engine.StartProgrammerDownload(Job());
    if (!c.beforeStartReport) {
      for (int t = 0; t < 100000 && f.engine.DownloadStep() != c.step; ++t) f.host.Run(1);
      if (c.step == S::Start) f.host.Run(101);
    }
    ASSERT_EQ(f.engine.DownloadStep(), c.step);
    const std::size_t sentBefore = f.host.sent.size();
    f.engine.CancelProgrammerDownload();
    EXPECT_EQ(f.engine.DownloadStep(), ProgrammerStep::Idle) << static_cast<int>(c.step);
    EXPECT_EQ(f.host.outcomes, std::vector{ProgrammerOutcome::Cancelled}) << static_cast<int>(c.step);
    EXPECT_FALSE(f.host.Downloading()) << static_cast<int>(c.step);
    EXPECT_FALSE(f.host.TimerRunning(ProgrammerTimer::Reply));
    EXPECT_FALSE(f.host.TimerRunning(ProgrammerTimer::StartPause));
    // The late reply changes nothing; the programmer's progress is logged again.
    f.host.Run(20000);
    EXPECT_EQ(f.host.sent.size(), sentBefore) << static_cast<int>(c.step);
    EXPECT_EQ(f.host.outcomes.size(), 1u);
    EXPECT_TRUE(f.host.RedLines().empty()) << static_cast<int>(c.step);
    f.host.DeliverNow(Progress(0x13));
    EXPECT_EQ(f.host.LogTexts().back(), "--> 芯片1：烧录完成");
    if (c.beforeStartReport) {
      EXPECT_TRUE(f.host.sent.empty());
      EXPECT_EQ(f.host.readerStarts, 0);
    }
  }
}

TEST(ProgrammerEngine, FailuresEndTheDownloadAtOnce) {
  struct Case {
    const char* what;
    std::function<void(FakeProgrammerHost&)> set;
    std::string redLine;
    ProgrammerOutcome outcome;
    Request lastSent;
  };
  const Case cases[] = {
      {"checksum differs",
       [](FakeProgrammerHost& h) {
         h.peer = [&h](const OutReport& r) {
           return test::RequestOf(r) == Request::Checksum ? test::ChecksumReply(SumChecksum(h.programmer.image) + 1)
                                                           : h.programmer.Answer(r);
         };
       },
       "--> 校验码错误，下载失败!", ProgrammerOutcome::Failed, Request::Checksum},
      {"model refused",
       [](FakeProgrammerHost& h) {
         h.peer = [&h](const OutReport& r) {
           return test::RequestOf(r) == Request::Model ? InReport(kReplyModel, {0x00, 0x02}) : h.programmer.Answer(r);
         };
       },
       "--> 烧录器不支持该芯片型号!", ProgrammerOutcome::Failed, Request::Model},
      {"no reply to a data block",
       [](FakeProgrammerHost& h) {
         h.peer = [&h](const OutReport& r) {
           return test::RequestOf(r) == Request::Data && r[3] == 40 ? Bytes{} : h.programmer.Answer(r);
         };
       },
       "--> 烧录器无应答!", ProgrammerOutcome::Failed, Request::Data},
      {"no reply to the start report", [](FakeProgrammerHost& h) { h.peer = [](const OutReport&) { return Bytes{}; }; },
       "--> 烧录器无应答!", ProgrammerOutcome::Failed, Request::Start},
      {"write fails mid-download", [](FakeProgrammerHost& h) { h.writesFailFrom = 10; },
       "--> 烧录器断开连接，下载失败!", ProgrammerOutcome::LinkLost, Request::Data},
  };
  for (const Case& c : cases) {
    Fixture f;
    c.set(f.host);
    f.engine.StartProgrammerDownload(Job());
    f.host.RunUntilEnded();
    EXPECT_EQ(f.host.outcomes, std::vector{c.outcome}) << c.what;
    EXPECT_EQ(f.host.RedLines(), std::vector{c.redLine}) << c.what;
    EXPECT_EQ(f.host.LogTexts().back(), c.redLine) << c.what;
    EXPECT_EQ(f.host.failures, std::vector{c.redLine}) << c.what;  // the end says why
    EXPECT_EQ(f.engine.DownloadStep(), ProgrammerStep::Idle) << c.what;
    EXPECT_FALSE(f.host.Downloading()) << c.what;
    EXPECT_EQ(test::RequestOf(f.host.sent.back().bytes), c.lastSent) << c.what;
    EXPECT_TRUE(f.host.SentOf(Request::FileTag).empty()) << c.what;
  }
}

TEST(ProgrammerEngine, ReplyTimeoutCountsFromTheLastRequest) {
  Fixture f;
  f.host.peer = [&](const OutReport& r) {
    return test::RequestOf(r) == Request::FlashId ? Bytes{} : f.host.programmer.Answer(r);
  };
  f.engine.StartProgrammerDownload(Job());
  f.host.Run(200);
  const std::uint32_t asked = f.host.SentOf(Request::FlashId).front().at;
  f.host.Run(asked + 9999 - f.host.now);
  EXPECT_TRUE(f.host.outcomes.empty());
  f.host.Run(1);
  EXPECT_EQ(f.host.outcomes, std::vector{ProgrammerOutcome::Failed});
  EXPECT_EQ(f.host.RedLines(), std::vector<std::string>{"--> 烧录器无应答!"});
}

TEST(ProgrammerEngine, NoProgrammerSendsNothing) {
  {
    Fixture f;
    f.host.present = false;
    f.engine.StartProgrammerDownload(Job());
    EXPECT_EQ(f.host.RedLines(), std::vector<std::string>{"--> 未检测到烧录器， 请检查烧录器是否已连接电脑！"});
    EXPECT_TRUE(f.host.messages.empty());
    EXPECT_EQ(f.host.outcomes, std::vector{ProgrammerOutcome::NoProgrammer});
    EXPECT_EQ(f.engine.DownloadStep(), ProgrammerStep::Idle);
    f.host.Run(1000);
    EXPECT_TRUE(f.host.sent.empty());
    EXPECT_TRUE(f.host.downloadingShown.empty());
  }
  {
    // Found, but held by another program.
    Fixture f;
    f.host.present = false;
    f.host.unopenable = 1;
    f.engine.StartProgrammerDownload(Job());
    EXPECT_EQ(f.host.messages, std::vector<std::string>{"无法打开通信端口"});
    EXPECT_TRUE(f.host.log.empty());
    EXPECT_EQ(f.host.outcomes, std::vector{ProgrammerOutcome::NoProgrammer});
  }
}

TEST(ProgrammerEngine, StartReportThatCannotBeWritten) {
  Fixture f;
  f.host.writesFailFrom = 0;
  f.engine.StartProgrammerDownload(Job());
  f.host.Run(200);
  EXPECT_EQ(f.host.RedLines(), std::vector<std::string>{"--> 初始化失败!"});
  EXPECT_EQ(f.host.messages, std::vector<std::string>{"初始化失败!"});
  EXPECT_EQ(f.host.outcomes, std::vector{ProgrammerOutcome::LinkLost});
  EXPECT_TRUE(f.host.downloadingShown.empty());  // the buttons never left idle
  EXPECT_EQ(f.host.readerStarts, 0);
  EXPECT_EQ(f.engine.DownloadStep(), ProgrammerStep::Idle);
}

// Writes happen on the link's thread: the report is taken at once and a
// failure comes back later. It still ends the download at once, as a
// failure: the start report with "初始化失败!", any later one as a lost link.
TEST(ProgrammerEngine, WriteThatFailsOnTheLinksThread) {
  struct Case {
    std::size_t failFrom;
    std::vector<std::string> red;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {0, {"--> 初始化失败!"}, {"初始化失败!"}},
      {1, {"--> 烧录器断开连接，下载失败!"}, {}},
      {30, {"--> 烧录器断开连接，下载失败!"}, {}},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.host.writesFailLaterFrom = c.failFrom;
    f.engine.StartProgrammerDownload(Job());
    f.host.RunUntilEnded();
    EXPECT_EQ(f.host.outcomes, std::vector{ProgrammerOutcome::LinkLost}) << c.failFrom;
    EXPECT_EQ(f.host.RedLines(), c.red) << c.failFrom;
    EXPECT_EQ(f.host.LogTexts().back(), c.red.back()) << c.failFrom;
    EXPECT_EQ(f.host.messages, c.messages) << c.failFrom;
    EXPECT_EQ(f.host.sent.size(), c.failFrom + 1) << "nothing more is sent after the failed report";
    EXPECT_FALSE(f.host.Downloading()) << c.failFrom;
    EXPECT_EQ(f.engine.DownloadStep(), ProgrammerStep::Idle) << c.failFrom;
    EXPECT_FALSE(f.host.TimerRunning(ProgrammerTimer::Reply)) << c.failFrom;
  }
}

TEST(ProgrammerEngine, LinkFailure) {
  Fixture f;
  f.engine.StartProgrammerDownload(Job());
  for (int t = 0; t < 10000 && f.engine.DataBlockIndex() < 50; ++t) f.host.Run(1);
  f.engine.OnLinkFailed();
  EXPECT_EQ(f.host.RedLines(), std::vector<std::string>{"--> 烧录器断开连接，下载失败!"});
  EXPECT_EQ(f.host.outcomes, std::vector{ProgrammerOutcome::LinkLost});
  EXPECT_FALSE(f.host.Downloading());
  // Idle, the reader's end is no news for the log.
  f.engine.OnLinkFailed();
  EXPECT_EQ(f.host.RedLines().size(), 1u);
  EXPECT_EQ(f.host.outcomes.size(), 1u);
}

TEST(ProgrammerEngine, HeldWhileInIspMode) {
  Fixture f;
  f.engine.SetWorkMode(WorkMode::Programmer);
  f.engine.StartProgrammerDownload(Job());
  for (int t = 0; t < 10000 && f.engine.DataBlockIndex() < 20; ++t) f.host.Run(1);
  const std::size_t sent = f.host.sent.size();

  // In ISP mode the replies wait and the timeout rests, however long.
  f.engine.SetWorkMode(WorkMode::Isp);
  f.host.Run(60000);
  EXPECT_EQ(f.host.sent.size(), sent);
  EXPECT_TRUE(f.host.outcomes.empty());
  EXPECT_EQ(f.engine.DownloadStep(), ProgrammerStep::Data);

  // Touch mode reads again: the held reply moves the sequence on.
  f.engine.SetWorkMode(WorkMode::TouchDebug);
  EXPECT_EQ(f.host.sent.size(), sent + 1);
  f.host.RunUntilEnded();
  EXPECT_EQ(f.host.outcomes, std::vector{ProgrammerOutcome::Stored});

  // Progress reports held in ISP mode are logged, in order, once it is left.
  f.host.log.clear();
  f.engine.SetWorkMode(WorkMode::Isp);
  f.host.DeliverNow(Progress(0x30));
  f.host.DeliverNow(Progress(0x14));
  f.engine.OnLinkFailed();
  EXPECT_TRUE(f.host.log.empty());
  f.engine.SetWorkMode(WorkMode::Programmer);
  EXPECT_EQ(f.host.LogTexts(),
            (std::vector<std::string>{"--> 芯片1：开始同步", "--> 芯片2：开始同步", "--> 芯片1：擦除flash"}));
}

// A programmer burning for hours while the window sits in ISP mode: only
// the newest reports are kept, and one line says how many older ones went.
// A failure of the link is never let go.
TEST(ProgrammerEngine, HeldReportsAreBounded) {
  Fixture f;
  f.engine.SetWorkMode(WorkMode::Isp);
  const std::size_t extra = 44;
  for (std::size_t i = 0; i < kHeldReportLimit + extra; ++i) {
    f.host.DeliverNow(Progress(i < extra ? 0x10 : (i % 2 ? 0x11 : 0x21)));
  }
  f.engine.OnLinkFailed();
  f.host.DeliverNow(Progress(0x13));  // after the failure: the oldest report goes, not the failure
  EXPECT_EQ(f.engine.HeldReports(), kHeldReportLimit);
  EXPECT_TRUE(f.host.log.empty());
  f.engine.SetWorkMode(WorkMode::Programmer);
  ASSERT_EQ(f.host.log.size(), kHeldReportLimit + 1);
  EXPECT_EQ(f.host.log.front().text, "--> ISP模式下烧录器的 45 个较早的报告已丢弃");
  EXPECT_EQ(f.host.log.front().colour, LogColour::Normal);
  // The 44 red "chip 1 error" reports were the oldest: all of them went.
  EXPECT_TRUE(f.host.RedLines().empty());
  EXPECT_EQ(f.host.log.back().text, "--> 芯片1：烧录完成");
  EXPECT_EQ(f.engine.HeldReports(), 0u);

  // The next hold counts afresh, and one that drops nothing says nothing.
  f.host.log.clear();
  f.engine.SetWorkMode(WorkMode::Isp);
  f.host.DeliverNow(Progress(0x14));
  f.engine.SetWorkMode(WorkMode::Programmer);
  EXPECT_EQ(f.host.LogTexts(), std::vector<std::string>{"--> 芯片1：擦除flash"});
}

TEST(ProgrammerEngine, TimeoutRestartsAfterTheHold) {
  Fixture f;
  f.host.peer = [&](const OutReport& r) {
    return test::RequestOf(r) == Request::Length ? Bytes{} : f.host.programmer.Answer(r);
  };
  f.engine.StartProgrammerDownload(Job());
  f.host.Run(500);
  f.engine.SetWorkMode(WorkMode::Isp);
  f.host.Run(30000);
  f.engine.SetWorkMode(WorkMode::Programmer);
  f.host.Run(9999);
  EXPECT_TRUE(f.host.outcomes.empty());
  f.host.Run(1);
  EXPECT_EQ(f.host.RedLines(), std::vector<std::string>{"--> 烧录器无应答!"});
}

TEST(ProgrammerEngine, OneDownloadAtATime) {
  Fixture f;
  f.engine.StartProgrammerDownload(Job());
  f.host.Run(150);
  ASSERT_EQ(f.engine.DownloadStep(), ProgrammerStep::Data);
  f.engine.StartProgrammerDownload(Job("NR7QKM1014"));
  EXPECT_EQ(f.host.finds, 1);
  f.host.RunUntilEnded();
  EXPECT_EQ(f.host.programmer.image.size(), 0x2000u);
  EXPECT_EQ(f.host.SentOf(Request::Start).size(), 1u);
}

}  // namespace
}  // namespace nrflash
