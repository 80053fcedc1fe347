// SPDX-License-Identifier: MIT
// The workbench: a load that fails changes nothing, every job carries the
// image loaded last with its own checksum and the port, a loader folder that
// cannot be used builds no job, and each engine's end becomes one result.
#include "workbench/Workbench.h"

#include <gtest/gtest.h>

#include <fstream>

#include "isp/LoaderSource.h"
#include "tests/support/TempDir.h"
#include "workbench/OperationResult.h"

namespace nrflash {
namespace {

namespace fs = std::filesystem;

class WorkbenchTest : public ::testing::Test {
 protected:
  // Runs before each test. LoadFile and MakeIspJob take no model argument, so the bench has to
  // know the chip before either is called.
  void SetUp() override {
    bench_.SetModel(FindChipByName("NR7QKM1014")->code);
  }

  // Fills the file with bytes that step by 7 from the seed and wrap at 256: seed 1 gives 1, 8, 15,
  // and so on. Another seed shifts every byte, so files of equal size still differ. Size 0 leaves
  // an empty file, and an existing name is overwritten. The stream closes on return, so the
  // content is on disk before the caller loads it.
  fs::path Write(const std::string& name, std::size_t size, std::uint8_t seed) {
    const fs::path path = dir_ / name;
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = 0; i < size; ++i) out.put(static_cast<char>(i * 7 + seed));
    return path;
  }

  // Must stay above dir_, which is initialised from it; members are built in the order they are
  // declared.
  test::TempDir tmp_{"nrflash-workbench"};
  const fs::path dir_ = tmp_.path();
  Workbench bench_;
};

TEST_F(WorkbenchTest, JobsSendTheImageLoadedLastWithItsOwnChecksumAndThePort) {
  const fs::path first = Write("a.bin", 600, 1);
  const fs::path second = Write("b.bin", 900, 2);
  ASSERT_TRUE(bench_.LoadFile(first, WorkMode::Isp).Loaded());
  // Held across the second load so the job can be shown to carry neither this image nor its
  // checksum.
  const ImagePtr firstImage = bench_.Image();
  ASSERT_TRUE(bench_.LoadFile(second, WorkMode::Isp).Loaded());
  bench_.SetPort("/dev/ttyUSB3");
  bench_.SetUpgradeBaudIndex(8);

  // The port and baud index were set after the load, so the job has to pick up the bench's
  // settings as they stand when it is made.
  JobOrError<IspJob> made = bench_.MakeIspJob();
  ASSERT_TRUE(made.job);
  EXPECT_EQ(made.job->image, bench_.Image());
  EXPECT_NE(made.job->image, firstImage);
  EXPECT_EQ(made.job->ImageChecksum, bench_.Image()->ImageChecksum);
  EXPECT_NE(made.job->ImageChecksum, firstImage->ImageChecksum);
  EXPECT_EQ(made.job->port, "/dev/ttyUSB3");
  EXPECT_EQ(made.job->UpgradeBaudIndex, 8);
  EXPECT_EQ(made.job->modelWord, FindChipByName("NR7QKM1014")->IspModelWord);
  // No loader folder is set in this test, so the bench has to find a loader without one.
  EXPECT_FALSE(made.job->loader.empty());

  // A job already built keeps its image whatever is loaded after it.
  ASSERT_TRUE(bench_.LoadFile(first, WorkMode::Isp).Loaded());
  EXPECT_NE(made.job->image, bench_.Image());
  // The file behind this image has only 900 bytes, yet the image spans the chip's whole flash: its
  // size follows from the model, not from the file.
  EXPECT_EQ(made.job->image->bytes.size(), FlashCapacityOf(bench_.Model()));
}

TEST_F(WorkbenchTest, AFailedLoadKeepsTheFileAndImageOfTheLastGoodOne) {
  const fs::path good = Write("good.bin", 300, 3);
  ASSERT_TRUE(bench_.LoadFile(good, WorkMode::Isp).Loaded());
  const ImagePtr image = bench_.Image();
  // Two ways to fail: a path that does not exist and a file with no bytes. Write runs while the
  // list is built, so the empty file exists before the first pass.
  for (const fs::path& bad : {dir_ / "missing.bin", Write("empty.bin", 0, 0)}) {
    EXPECT_FALSE(bench_.LoadFile(bad, WorkMode::Isp).Loaded()) << bad;
    EXPECT_EQ(bench_.File(), good) << bad;
    EXPECT_EQ(bench_.Image(), image) << bad;
  }
  // The file changed on disk: a reload takes it as it is now.
  Write("good.bin", 300, 9);
  // Reload is given only the mode and uses the path remembered from the last good load, which the
  // two failures above must not have replaced. Length and name are unchanged; only the seed went
  // from 3 to 9, so a differing checksum proves the bytes were read again.
  ASSERT_TRUE(bench_.Reload(WorkMode::Isp).Loaded());
  EXPECT_NE(bench_.Image()->ImageChecksum, image->ImageChecksum);
  // Releasing drops the image but not the path.
  bench_.ReleaseImage();
  EXPECT_EQ(bench_.Image(), nullptr);
  EXPECT_EQ(bench_.File(), good);
}

TEST_F(WorkbenchTest, ALoaderFolderThatCannotBeUsedBuildsNoJob) {
  // With an image loaded, a refused job can only be put down to the loader folder.
  ASSERT_TRUE(bench_.LoadFile(Write("fw.bin", 300, 4), WorkMode::Isp).Loaded());
  const fs::path folder = dir_ / "loaders";
  fs::create_directory(folder);
  // The loader's file name depends on the chip series, so the bad file has to be named for the
  // model in use or it would not be the one looked up.
  const int series = ChipSeriesOf(bench_.Model());
  // The temporary stream is destroyed at the end of this statement, which puts the five bytes on
  // disk before the folder is handed over.
  std::ofstream(folder / LoaderFileName(series), std::ios::binary) << "short";
  bench_.SetLoaderFolder(folder);
  const JobOrError<IspJob> made = bench_.MakeIspJob();
  EXPECT_FALSE(made.job);
  EXPECT_FALSE(made.error.empty());
}

TEST_F(WorkbenchTest, ProgrammerJobCarriesTheLimitAndTheTag) {
  ASSERT_TRUE(bench_.LoadFile(Write("fw.bin", 300, 5), WorkMode::Programmer).Loaded());
  // The tag is set apart from the load: the image comes from fw.bin while the tag is made from
  // blink.hex, so the job must take it from this call and not from the loaded file.
  bench_.SetProgrammerFileTag(ProgrammerFileTag(u"blink.hex"));
  const ProgrammerJob limited = bench_.MakeProgrammerJob(250);
  EXPECT_TRUE(limited.BurnLimitEnabled);
  EXPECT_EQ(limited.BurnLimit, 250u);
  EXPECT_EQ(limited.fileTag, ProgrammerFileTag(u"blink.hex"));
  EXPECT_EQ(limited.image, bench_.Image());
  EXPECT_EQ(limited.modelName, "NR7QKM1014");
  // No limit is expressed by nullopt, which switches the limit off in the job; the earlier call
  // with 250 leaves nothing behind in the bench.
  EXPECT_FALSE(bench_.MakeProgrammerJob(std::nullopt).BurnLimitEnabled);
}

TEST(OperationResult, EachEndBecomesOneKindAndWord) {
  struct Case {
    IspOutcome outcome;
    ResultKind kind;
    const char* word;
  };
  // Several outcomes share a kind and are told apart only by the word: Written, VerifyEqual and
  // VerifyDone are all Done, while LinkNotOpened and LinkLost are both PortError.
  for (const Case& c : {Case{IspOutcome::Written, ResultKind::Done, "written"},
                        Case{IspOutcome::VerifyEqual, ResultKind::Done, "equal"},
                        Case{IspOutcome::VerifyDone, ResultKind::Done, "loader-only"},
                        Case{IspOutcome::VerifyDiffers, ResultKind::Failed, "differs"},
                        Case{IspOutcome::StoredNoTarget, ResultKind::StoredNoTarget, "stored-no-target"},
                        Case{IspOutcome::Failed, ResultKind::Failed, "failed"},
                        Case{IspOutcome::Cancelled, ResultKind::Cancelled, "cancelled"},
                        Case{IspOutcome::LinkNotOpened, ResultKind::PortError, "port-error"},
                        Case{IspOutcome::LinkLost, ResultKind::PortError, "link-lost"}}) {
    // Each case is given the same failure text, so the last check in the loop shows that it is
    // dropped for a good end and kept for a bad one.
    const OperationResult r = ResultOf(IspResult{c.outcome, Text("--> why")});
    EXPECT_EQ(r.kind, c.kind) << c.word;
    EXPECT_EQ(r.outcome, c.word);
    // A good end carries no failure, whatever the engine said.
    EXPECT_EQ(r.failure.empty(), r.Ok()) << c.word;
  }
  const OperationResult stored = ResultOf(ProgrammerResult{ProgrammerOutcome::Stored, {}});
  EXPECT_TRUE(stored.Ok());
  EXPECT_EQ(stored.outcome, "stored");
  const OperationResult none = ResultOf(ProgrammerResult{ProgrammerOutcome::NoProgrammer, Text("--> 未检测到烧录器")});
  EXPECT_EQ(none.kind, ResultKind::PortError);
  EXPECT_EQ(none.outcome, "no-programmer");
  // The engine's text comes through unchanged, arrow included.
  EXPECT_EQ(none.failure.str(), "--> 未检测到烧录器");
  // A touch session: a target that could not be reached failed, a port that
  // failed is the port's trouble, a disconnect ended it well.
  EXPECT_EQ(ResultOf(TouchLinkEvent::TargetSilent).kind, ResultKind::Failed);
  EXPECT_EQ(ResultOf(TouchLinkEvent::TargetRefused).kind, ResultKind::Failed);
  EXPECT_EQ(ResultOf(TouchLinkEvent::LinkLost).kind, ResultKind::PortError);
  EXPECT_EQ(ResultOf(TouchLinkEvent::OpenFailed).kind, ResultKind::PortError);
  EXPECT_TRUE(ResultOf(TouchLinkEvent::Disconnected).Ok());
}

}  // namespace
}  // namespace nrflash
