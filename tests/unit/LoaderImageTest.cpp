#include "isp/LoaderImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace nrflash {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const fs::path kLoaderDir = fs::path(NRFLASH_SOURCE_DIR) / "resources" / "loaders";
constexpr int kSeriesWithLoaders[] = {2, 3, 4};

fs::path ImagePath(const fs::path& dir, int series) {
  return dir / ("loader_series" + std::to_string(series) + ".bin");
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes Embedded(int series) {
  const std::span<const std::uint8_t> image = LoaderImage(series);
  return Bytes(image.begin(), image.end());
}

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
    ASSERT_FALSE(committed.empty()) << ImagePath(kLoaderDir, series);
    EXPECT_EQ(Embedded(series), committed) << "series " << series;
  }
}

// The committed images must be what their sources assemble to.
TEST(LoaderImage, BuildScriptReproducesTheCommittedImages) {
  if (std::system("command -v sdas8051 >/dev/null 2>&1") != 0) GTEST_SKIP() << "sdas8051 (sdcc) not installed";

  std::string dirTemplate = (fs::temp_directory_path() / "nrflash-loaders-XXXXXX").string();
  ASSERT_NE(mkdtemp(dirTemplate.data()), nullptr);
  const fs::path out = dirTemplate;

  const std::string command = "'" + (kLoaderDir / "build.sh").string() + "' '" + out.string() + "' >/dev/null";
  const int status = std::system(command.c_str());
  std::vector<Bytes> rebuilt;
  for (int series : kSeriesWithLoaders) rebuilt.push_back(ReadFile(ImagePath(out, series)));
  fs::remove_all(out);

  ASSERT_EQ(status, 0) << command;
  for (std::size_t i = 0; i < std::size(kSeriesWithLoaders); ++i) {
    const int series = kSeriesWithLoaders[i];
    EXPECT_EQ(rebuilt[i], ReadFile(ImagePath(kLoaderDir, series))) << "series " << series;
  }
}

}  // namespace
}  // namespace nrflash
