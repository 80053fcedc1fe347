// SPDX-License-Identifier: MIT
// The serial counter file: made at the start number when missing, carried
// on when present, never started again by itself when damaged or
// unreadable, and a number stored as taken before it is given.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "files/SerialCounterFile.h"
#include "isp/SerialCounterState.h"

namespace nrflash {
namespace {

std::string Read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class SerialCounter : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("nrflash-serial-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(SerialCounter, MadeAtTheStartThenCarriedOnAcrossRuns) {
  const std::string path = (dir_ / "serial.state").string();
  auto first = SerialCounterFile::Open(path, 1000, 5, false);
  ASSERT_TRUE(first.counter) << first.error;
  EXPECT_TRUE(first.created);
  EXPECT_EQ(ParseSerialCounter(Read(path)), 1000u);
  EXPECT_EQ(first.counter->Take(nullptr), 1000u);
  // Stored as taken before it was given.
  EXPECT_EQ(ParseSerialCounter(Read(path)), 1005u);
  EXPECT_EQ(first.counter->Take(nullptr), 1005u);
  first.counter.reset();

  // The next run goes on; its start number does not count.
  auto second = SerialCounterFile::Open(path, 1, 5, false);
  ASSERT_TRUE(second.counter) << second.error;
  EXPECT_FALSE(second.created);
  EXPECT_EQ(second.counter->Take(nullptr), 1010u);

  // Only an explicit reset starts it again.
  auto reset = SerialCounterFile::Open(path, 7, 1, true);
  ASSERT_TRUE(reset.counter) << reset.error;
  EXPECT_EQ(reset.counter->Take(nullptr), 7u);
  EXPECT_EQ(ParseSerialCounter(Read(path)), 8u);
}

TEST_F(SerialCounter, ADamagedOrUnusableFileStopsTheRunAndIsLeftAlone) {
  const std::filesystem::path damaged = dir_ / "damaged.state";
  std::ofstream(damaged) << "next=55\n";
  auto o = SerialCounterFile::Open(damaged.string(), 1, 1, false);
  EXPECT_FALSE(o.counter);
  EXPECT_NE(o.error.find(damaged.string() + " is damaged"), std::string::npos) << o.error;
  EXPECT_NE(o.error.find("--serial-reset"), std::string::npos) << o.error;
  EXPECT_EQ(Read(damaged), "next=55\n");

  auto folder = SerialCounterFile::Open(dir_.string(), 1, 1, false);
  EXPECT_FALSE(folder.counter);
  EXPECT_NE(folder.error.find("cannot read the serial counter " + dir_.string()), std::string::npos) << folder.error;

  // A folder that is not there: the file cannot be written, so nothing starts.
  const std::string nowhere = (dir_ / "missing" / "serial.state").string();
  auto unwritable = SerialCounterFile::Open(nowhere, 1, 1, false);
  EXPECT_FALSE(unwritable.counter);
  EXPECT_NE(unwritable.error.find("cannot write the serial counter " + nowhere + ": "), std::string::npos)
      << unwritable.error;
}

TEST_F(SerialCounter, ANumberThatCannotBeStoredIsNotGiven) {
  const std::filesystem::path path = dir_ / "serial.state";
  auto o = SerialCounterFile::Open(path.string(), 3, 1, false);
  ASSERT_TRUE(o.counter) << o.error;
  // The folder goes away under the run: the write fails, no number is given.
  std::filesystem::remove_all(dir_);
  std::string error;
  EXPECT_EQ(o.counter->Take(&error), std::nullopt);
  EXPECT_NE(error.find("cannot write the serial counter"), std::string::npos) << error;
  EXPECT_EQ(o.counter->Next(), 3u);

  std::filesystem::create_directories(dir_);
  auto last = SerialCounterFile::Open(path.string(), UINT64_MAX, 1, true);
  ASSERT_TRUE(last.counter) << last.error;
  EXPECT_EQ(last.counter->Take(&error), std::nullopt);
  EXPECT_NE(error.find("no serial number is left"), std::string::npos) << error;
}

}  // namespace
}  // namespace nrflash
