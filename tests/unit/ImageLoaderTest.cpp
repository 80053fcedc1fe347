// SPDX-License-Identifier: MIT
#include "image/ImageLoader.h"

#include <gtest/gtest.h>

#include <fstream>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "image/ImageMath.h"
#include "tests/support/HexText.h"
#include "tests/support/TempDir.h"

namespace nrflash {
namespace {

namespace fs = std::filesystem;

// Loads real files from a temporary folder through LoadImageFile and checks the outcome, the
// messages and the resulting image. The fixture's Write creates the file; the chip code then sets
// the flash capacity, and the work mode sets how much is downloaded. Expected checksums come from
// IndependentChecksum or are spelled out by hand, so the loader is not compared with itself. The
// cases range over raw and HEX content, size limits, unusable files and the choice of format by
// name or content.
constexpr ChipCode k16KModel = 0x131E;  // NR7QKM1010
constexpr ChipCode k8KModel = 0x0417;   // NR7QKM1003

class ImageLoaderTest : public ::testing::Test {
 protected:
  // Creates missing parent folders, so a name such as proj.bin/fw works. Binary mode keeps line
  // endings as given, and the temporary stream is closed at the end of its statement, before the
  // path is returned and loaded.
  fs::path Write(const std::string& name, const std::string& content) {
    fs::path p = dir_ / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }

  test::TempDir tmp_{"nrflash-loader"};
  const fs::path dir_ = tmp_.path();
};

std::string Bytes(std::size_t n) {
  std::string s(n, '\0');
  // Runs 3, 10, 17 and so on modulo 256. As 7 is odd, 256 neighbouring bytes all differ, so
  // shifted data shows up.
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + 3);
  return s;
}

// Sums twice the capacity plus 1, the file's bytes, and 0xFF for each unused byte of flash. The
// file must not be larger than the capacity, or the unsigned subtraction wraps.
std::uint32_t IndependentChecksum(const std::string& file, std::size_t capacity) {
  std::uint32_t sum = static_cast<std::uint32_t>(capacity) * 2 + 1;
  // unsigned char matters: where plain char is signed, bytes from 0x80 up would be added as
  // negative values.
  for (unsigned char c : file) sum += c;
  return sum + static_cast<std::uint32_t>(capacity - file.size()) * 0xFF;
}

TEST_F(ImageLoaderTest, RawFileLengthsDependOnTheWorkMode) {
  const std::string content = Bytes(5000);
  const fs::path file = Write("fw.bin", content);
  struct Case {
    WorkMode mode;
    std::uint64_t imageLength, downloadLength;
    std::uint32_t blocks;
  };
  // In Isp mode the length is rounded up to whole 128-byte blocks: 5000 / 128 = 39.06, so 40
  // blocks and 40 * 128 = 5120 bytes. Programmer mode takes the full 16384 bytes, 128 blocks.
  for (const Case& c : {Case{WorkMode::Isp, 5000, 5120, 40}, Case{WorkMode::Programmer, 16384, 16384, 128}}) {
    LoadResult r = LoadImageFile(file, k16KModel, c.mode);
    ASSERT_EQ(r.outcome, LoadOutcome::Loaded);
    const FirmwareImage& img = *r.image;
    ASSERT_EQ(img.bytes.size(), 0x4000u);
    EXPECT_TRUE(std::equal(content.begin(), content.end(), img.bytes.begin(),
                           [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
    EXPECT_TRUE(std::all_of(img.bytes.begin() + 5000, img.bytes.end(), [](std::uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(img.ImageLength, c.imageLength);
    EXPECT_EQ(img.DownloadLength, c.downloadLength);
    EXPECT_EQ(img.BlockCount, c.blocks);
    // The same in both modes, since the sum covers the whole capacity, 0xFF filling included, and
    // not the download length.
    EXPECT_EQ(img.ImageChecksum, IndependentChecksum(content, 0x4000));
    EXPECT_EQ(r.logMessage, FormatText("--> 程序文件装载成功，校验码为：%.8x ", img.ImageChecksum));
    EXPECT_EQ(r.logColour, LogColour::Normal);
    EXPECT_TRUE(r.message.empty());
  }
}

TEST_F(ImageLoaderTest, ExactCapacityLoadsOneByteMoreIsTooBig) {
  LoadResult fits = LoadImageFile(Write("a.bin", Bytes(0x2000)), k8KModel, WorkMode::Isp);
  ASSERT_EQ(fits.outcome, LoadOutcome::Loaded);
  EXPECT_EQ(fits.image->BlockCount, 64u);

  LoadResult big = LoadImageFile(Write("b.bin", Bytes(0x2001)), k8KModel, WorkMode::Isp);
  EXPECT_EQ(big.outcome, LoadOutcome::TooBig);
  EXPECT_EQ(big.image, nullptr);
  EXPECT_EQ(big.FlashCapacity, 0x2000u);
  EXPECT_EQ(big.message, "程序文件太大，超出芯片FLASH容量!");
  EXPECT_EQ(big.logMessage, "--> 程序文件太大，超出芯片FLASH容量! ");
  EXPECT_EQ(big.logColour, LogColour::Red);
}

TEST_F(ImageLoaderTest, HexImageAndItsChecksum) {
  const std::string text = test::DataRecord(0x0000, {1, 2, 3, 4}) + test::kEndRecord;
  LoadResult r = LoadImageFile(Write("fw.hex", text), k8KModel, WorkMode::Isp);
  ASSERT_EQ(r.outcome, LoadOutcome::Loaded);
  EXPECT_EQ(r.image->ImageLength, 4u);
  EXPECT_EQ(r.image->DownloadLength, 128u);
  EXPECT_EQ(r.image->BlockCount, 1u);
  // 16385, plus 10 for the bytes 1 to 4, plus 8188 * 255 for the unused flash, gives 2104335 or
  // 0x201C0F.
  EXPECT_EQ(r.image->ImageChecksum, 0x2000u * 2 + 1 + 10 + (0x2000u - 4) * 0xFF);
}

TEST_F(ImageLoaderTest, FilesThatCannotBeUsed) {
  // Blank lines fill the file up to the limit and the end record takes it past.
  const std::string hugeHex = std::string(kMaxHexFileBytes, '\n') + test::kEndRecord;
  struct Case {
    const char* what;
    fs::path path;
    LoadOutcome outcome;
    std::string message;
    std::string reason;
  };
  const Case cases[] = {
      {"missing BIN", dir_ / "none.bin", LoadOutcome::CannotOpen, "读取文件出错!", "No such file or directory"},
      {"missing HEX", dir_ / "none.hex", LoadOutcome::CannotOpen, "读取文件出错!", "No such file or directory"},
      {"missing, no extension", dir_ / "none", LoadOutcome::CannotOpen, "读取文件出错!", "No such file or directory"},
      {"a folder", dir_, LoadOutcome::CannotOpen, "读取文件出错!", "Is a directory"},
      {"HEX without end record", Write("noend.hex", test::DataRecord(0, {1})), LoadOutcome::NoEndRecord,
       "HEX文件缺少结束记录!", ""},
      {"HEX with a bad record", Write("bad.hex", ":0100000001FF\n" + test::kEndRecord), LoadOutcome::BadRecord,
       "HEX文件第1行记录校验和错误!", ""},
      // Named HEX, so refused as bad HEX, never taken as a raw image.
      {".ihx with a bad record", Write("bad.IHX", ":0100000001FF\n" + test::kEndRecord), LoadOutcome::BadRecord,
       "HEX文件第1行记录校验和错误!", ""},
      {"HEX text over 1 MiB", Write("huge.hex", hugeHex), LoadOutcome::TooBig, "程序文件太大，超出芯片FLASH容量!", ""},
      {"no extension, over 1 MiB of HEX-like text", Write("huge", hugeHex), LoadOutcome::TooBig,
       "程序文件太大，超出芯片FLASH容量!", ""},
  };
  // In these cases reason carries the system's error text where opening failed; the content errors
  // leave it empty and speak through message. A refused file yields no image.
  for (const Case& c : cases) {
    LoadResult r = LoadImageFile(c.path, k8KModel, WorkMode::Isp);
    EXPECT_EQ(r.outcome, c.outcome) << c.what;
    EXPECT_EQ(r.message, c.message) << c.what;
    EXPECT_EQ(r.reason, c.reason) << c.what;
    EXPECT_EQ(r.image, nullptr) << c.what;
  }
}

TEST_F(ImageLoaderTest, AFileWithoutReadPermissionSaysSo) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no read permission bits: permissions() only sets the read-only attribute";
#else
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
#endif
  const fs::path file = Write("locked.bin", Bytes(16));
  fs::permissions(file, fs::perms::none);
  LoadResult r = LoadImageFile(file, k8KModel, WorkMode::Isp);
  EXPECT_EQ(r.outcome, LoadOutcome::CannotOpen);
  EXPECT_EQ(r.reason, "Permission denied");
}

// An empty BIN file is refused like any file that cannot be used: the
// caller keeps what it had.
TEST_F(ImageLoaderTest, EmptyRawFileIsRefused) {
  LoadResult r = LoadImageFile(Write("empty.bin", ""), k8KModel, WorkMode::Isp);
  EXPECT_EQ(r.outcome, LoadOutcome::EmptyFile);
  EXPECT_FALSE(r.Loaded());
  EXPECT_EQ(r.image, nullptr);
  EXPECT_EQ(r.message, "程序文件为空!");
  // Nothing for the log here, unlike the too-big case, which fills both messages.
  EXPECT_TRUE(r.logMessage.empty());
}

// Overlapping records: every byte a record wrote is downloaded.
TEST_F(ImageLoaderTest, OverlappingHexRecordsAreDownloadedWhole) {
  // The first record covers 0x100 to 0x1FE and the second lies inside it. A length taken from the
  // last record would be 0x111 and cut off the tail; the highest written address gives 0x1FF,
  // which is 511 bytes, so 4 blocks and 0x200 to download.
  std::vector<std::uint8_t> data(255, 0x5A);
  const std::string text = test::DataRecord(0x0100, data) + test::DataRecord(0x0110, {0xEE}) + test::kEndRecord;
  LoadResult r = LoadImageFile(Write("overlap.hex", text), k8KModel, WorkMode::Isp);
  ASSERT_EQ(r.outcome, LoadOutcome::Loaded);
  EXPECT_EQ(r.image->bytes[0x1FE], 0x5A);
  EXPECT_EQ(r.image->bytes[0x110], 0xEE);
  EXPECT_EQ(r.image->ImageLength, 0x1FFu);
  EXPECT_EQ(r.image->BlockCount, 4u);
  EXPECT_EQ(r.image->DownloadLength, 0x200u);
}

// SDCC writes .ihx; a copy of the same text under any of the HEX names, or
// under a name without extension, gives the same image. Under .bin the
// text itself is the image.
TEST_F(ImageLoaderTest, TheNameOrTheContentSaysHex) {
  const std::string text = test::DataRecord(0, {0xAA, 0x55}) + test::DataRecord(0x10, {0x01}) + test::kEndRecord;
  for (const char* name : {"fw.hex", "fw.ihx", "FW.IHEX", "firmware", "proj.bin/fw"}) {
    LoadResult r = LoadImageFile(Write(name, text), k8KModel, WorkMode::Isp);
    ASSERT_EQ(r.outcome, LoadOutcome::Loaded) << name;
    EXPECT_EQ(r.format, ImageFormat::IntelHex) << name;
    // The last data record puts one byte at 0x10, so the length is 0x11; the unwritten gap from 2
    // to 0xF counts.
    EXPECT_EQ(r.image->ImageLength, 0x11u) << name;
    EXPECT_EQ(r.image->bytes[0], 0xAA) << name;
    EXPECT_EQ(r.image->bytes[0x10], 0x01) << name;
  }
  for (const char* name : {"fw.bin", "fw.hex.d/image.BIN"}) {
    LoadResult r = LoadImageFile(Write(name, text), k8KModel, WorkMode::Isp);
    ASSERT_EQ(r.outcome, LoadOutcome::Loaded) << name;
    EXPECT_EQ(r.format, ImageFormat::Raw) << name;
    EXPECT_EQ(r.image->ImageLength, text.size()) << name;
    EXPECT_EQ(r.image->bytes[0], ':') << name;
  }
  // Not whole HEX and not named so: a raw image.
  const std::string notQuite = "; notes\n" + text;
  LoadResult r = LoadImageFile(Write("firmware2", notQuite), k8KModel, WorkMode::Isp);
  ASSERT_EQ(r.outcome, LoadOutcome::Loaded);
  EXPECT_EQ(r.format, ImageFormat::Raw);
  // The leading note makes the content invalid as HEX, and the name does not decide, so the text
  // is loaded as it stands.
  EXPECT_EQ(r.image->ImageLength, notQuite.size());
}

}  // namespace
}  // namespace nrflash
