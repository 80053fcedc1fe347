// SPDX-License-Identifier: MIT
#include "isp/LoaderImage.h"
#include "isp/LoaderSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace nrflash {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Checks the loader images built into the program and the choice between them and files in a
// folder. The embedded bytes are compared with the committed .bin files, and those with a fresh
// build from source where the assembler is installed. The ChooseLoader tests then write files of
// chosen sizes into a temporary folder and look at the bytes, origin and error that come back. A
// named folder replaces the built-in image entirely: a missing or wrongly sized file is an error,
// not a reason to fall back.
const fs::path kLoaderDir = fs::path(NRFLASH_SOURCE_DIR) / "resources" / "loaders";
constexpr int kSeriesWithLoaders[] = {2, 3, 4};

fs::path ImagePath(const fs::path& dir, int series) {
  return dir / ("loader_series" + std::to_string(series) + ".bin");
}

// A file that can't be opened gives an empty vector rather than an error, so callers must check
// for emptiness or compare with known bytes.
Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes Embedded(int series) {
  const std::span<const std::uint8_t> image = LoaderImage(series);
  return Bytes(image.begin(), image.end());
}

// A series without a loader, negative numbers included, gets an empty image.
TEST(LoaderImage, SizeBySeries) {
  const struct {
    int series;
    std::size_t size;
  } cases[] = {{2, 2048}, {3, 2048}, {4, 1024}, {0, 0}, {1, 0}, {5, 0}, {15, 0}, {-1, 0}};
  for (const auto& c : cases) EXPECT_EQ(LoaderImage(c.series).size(), c.size) << "series " << c.series;
}

TEST(LoaderImage, Series2And3AreDifferentPrograms) {
  EXPECT_NE(Embedded(2), Embedded(3));
}

TEST(LoaderImage, EmbedsTheCommittedImages) {
  for (int series : kSeriesWithLoaders) {
    const Bytes committed = ReadFile(ImagePath(kLoaderDir, series));
    // Stops here on a missing file, which would otherwise show up only as a byte mismatch.
    ASSERT_FALSE(committed.empty()) << ImagePath(kLoaderDir, series);
    EXPECT_EQ(Embedded(series), committed) << "series " << series;
  }
}

// The committed images must be what their sources assemble to.
TEST(LoaderImage, BuildScriptReproducesTheCommittedImages) {
#ifdef _WIN32
  GTEST_SKIP() << "the loaders' build script is a POSIX shell script";
#endif
  // The shell's exit status tells whether the assembler is on the PATH; without it the test is
  // skipped, not failed.
  if (std::system("command -v sdas8051 >/dev/null 2>&1") != 0) GTEST_SKIP() << "sdas8051 (sdcc) not installed";

  test::TempDir tmp("nrflash-loaders");
  const fs::path out = tmp.path();

  // The single quotes keep a path with spaces as one argument. Only standard output is dropped, so
  // the script's error messages still show.
  const std::string command = "'" + (kLoaderDir / "build.sh").string() + "' '" + out.string() + "' >/dev/null";
  const int status = std::system(command.c_str());
  std::vector<Bytes> rebuilt;
  for (int series : kSeriesWithLoaders) rebuilt.push_back(ReadFile(ImagePath(out, series)));

  // Checked before the bytes, so a failed build is reported with its command instead of as
  // differing images.
  ASSERT_EQ(status, 0) << command;
  for (std::size_t i = 0; i < std::size(kSeriesWithLoaders); ++i) {
    const int series = kSeriesWithLoaders[i];
    EXPECT_EQ(rebuilt[i], ReadFile(ImagePath(kLoaderDir, series))) << "series " << series;
  }
}

// A loader folder names one file per series; each is taken only at the exact
// size its series loads.
class ChooseLoaderTest : public ::testing::Test {
 protected:
  // Fills the file with a pattern that depends on the series, wrapping at 256: series 4 starts 4,
  // 7, 10. The returned copy lets a test tell the file's bytes from the built-in ones. The
  // temporary stream closes at the end of its statement, so the data is on disk before
  // ChooseLoader reads it, and opening it again truncates the earlier file.
  Bytes Write(int series, std::size_t size) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(i * 3 + series);
    std::ofstream(ImagePath(dir_, series), std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                                    static_cast<std::streamsize>(b.size()));
    return b;
  }

  // Must stay declared before dir_, which is initialised from it.
  test::TempDir tmp_{"nrflash-loaderdir"};
  const fs::path dir_ = tmp_.path();
};

// An empty path means no folder was named; the image passed in is then used and its origin is
// marked as built in.
TEST_F(ChooseLoaderTest, BuiltInWhenNoFolderIsNamed) {
  for (int series : kSeriesWithLoaders) {
    const LoaderChoice c = ChooseLoader(series, LoaderImage(series), {});
    ASSERT_TRUE(c.ok()) << c.error.str();
    EXPECT_EQ(c.bytes, Embedded(series));
    EXPECT_EQ(c.origin, "内置 loader_series" + std::to_string(series) + ".bin");
  }
}

TEST_F(ChooseLoaderTest, FolderFilesAreTakenAtTheirExactSizeOnly) {
  const struct {
    int series;
    std::size_t size;
  } sizes[] = {{2, 2048}, {3, 2048}, {4, 1024}};
  for (const auto& [series, size] : sizes) {
    const Bytes file = Write(series, size);
    const LoaderChoice c = ChooseLoader(series, LoaderImage(series), dir_);
    ASSERT_TRUE(c.ok()) << c.error.str();
    EXPECT_EQ(c.bytes, file) << series;
    EXPECT_EQ(c.origin, ImagePath(dir_, series).string()) << series;

    // Tries an empty file, one byte either side, and the size the other series use: 3072 - 2048 =
    // 1024, and 3072 - 1024 = 2048.
    for (std::size_t wrong : {std::size_t{0}, size - 1, size + 1, std::size_t{1024 + 2048 - size}}) {
      Write(series, wrong);
      const LoaderChoice bad = ChooseLoader(series, LoaderImage(series), dir_);
      EXPECT_FALSE(bad.ok()) << series << " " << wrong;
      EXPECT_TRUE(bad.bytes.empty());
      EXPECT_NE(bad.error.str().find(ImagePath(dir_, series).string()), std::string::npos) << bad.error.str();
      // The error must give both the found and the required size. The leading space keeps a number
      // from matching the tail of a longer one.
      EXPECT_NE(bad.error.str().find(" " + std::to_string(wrong) + " 字节"), std::string::npos) << bad.error.str();
      EXPECT_NE(bad.error.str().find(" " + std::to_string(size) + " 字节"), std::string::npos) << bad.error.str();
    }
  }
}

TEST_F(ChooseLoaderTest, AFolderWithoutTheSeriesFileIsAnError) {
  // Only series 2 has a file, so asking for series 4 finds the folder but not the file, which has
  // its own message.
  Write(2, 2048);
  const LoaderChoice missing = ChooseLoader(4, LoaderImage(4), dir_);
  EXPECT_FALSE(missing.ok());
  EXPECT_EQ(missing.error, "加载程序文件不存在：" + ImagePath(dir_, 4).string());

  const LoaderChoice noFolder = ChooseLoader(2, LoaderImage(2), dir_ / "nowhere");
  EXPECT_FALSE(noFolder.ok());
  EXPECT_EQ(noFolder.error, "加载程序目录不存在：" + (dir_ / "nowhere").string());

  // The path exists but is not a regular file, so an existence check alone would not be enough.
  fs::create_directory(ImagePath(dir_, 3));  // a folder where the file should be
  EXPECT_FALSE(ChooseLoader(3, LoaderImage(3), dir_).ok());
}

TEST(LoaderFolder, TheCommandLineOrSettingBeforeTheEnvironment) {
  EXPECT_EQ(LoaderFolder("/a", "/b"), fs::path("/a"));
  EXPECT_EQ(LoaderFolder({}, "/b"), fs::path("/b"));
  // An empty string and a null pointer both count as no folder from the environment.
  EXPECT_TRUE(LoaderFolder({}, "").empty());
  EXPECT_TRUE(LoaderFolder({}, nullptr).empty());
}

}  // namespace
}  // namespace nrflash
