// SPDX-License-Identifier: MIT
// Paths from UTF-8 text: names outside ASCII survive the trip to a
// std::filesystem::path and back, and reach the file system as written (on
// Windows through the wide-character API, never the ANSI code page).
#include "core/Utf8Path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "image/ImageLoader.h"
#include "tests/support/HexText.h"
#include "tests/support/TempDir.h"

namespace nrflash {
namespace {

namespace fs = std::filesystem;

TEST(Utf8Path, RoundTripsTheText) {
  for (const std::string text : {"", "fw.hex", "固件.hex", "文件夹/子目录/程序 v2.bin", "Müller/Æsir.ihx",
                                 "emoji 😀.bin"}) {
    EXPECT_EQ(Utf8Of(PathFromUtf8(text)), text) << text;
  }
}

TEST(Utf8Path, PartsAreWholeCharacters) {
  const fs::path p = PathFromUtf8("文件夹/固件.HEX");
  EXPECT_EQ(Utf8Of(p.filename()), "固件.HEX");
  EXPECT_EQ(Utf8Of(p.stem()), "固件");
  EXPECT_EQ(Utf8Of(p.extension()), ".HEX");
  EXPECT_EQ(Utf8Of(p.parent_path()), "文件夹");
#ifdef _WIN32
  // The native form (what Windows' file API is given) holds the characters
  // themselves, not their UTF-8 bytes read in the ANSI code page.
  EXPECT_EQ(p.filename().native(), L"\u56FA\u4EF6.HEX");
#endif
}

// A file created under a UTF-8 name is listed under that name and loads.
TEST(Utf8Path, FilesWithSuchNamesAreCreatedListedAndLoaded) {
  test::TempDir tmp("nrflash-utf8path");
  const struct {
    std::string name, content;
    std::uint64_t imageLength;
  } files[] = {
      {"固件 ü.bin", std::string(300, '\x5A'), 300},
      {"程序.hex", test::DataRecord(0, {0x02, 0x00, 0x0B}) + test::kEndRecord, 3},
  };
  for (const auto& f : files) {
    std::ofstream out(PathFromUtf8(Utf8Of(tmp.path()) + "/" + f.name), std::ios::binary);
    out << f.content;
    ASSERT_TRUE(out.good()) << f.name;
  }

  std::vector<std::string> listed;
  for (const auto& entry : fs::directory_iterator(tmp.path())) listed.push_back(Utf8Of(entry.path().filename()));
  std::sort(listed.begin(), listed.end());
  std::vector<std::string> expected;
  for (const auto& f : files) expected.push_back(f.name);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);

  for (const auto& f : files) {
    const LoadResult r = LoadImageFile(PathFromUtf8(Utf8Of(tmp.path()) + "/" + f.name), 0x0417, WorkMode::Isp);
    ASSERT_EQ(r.outcome, LoadOutcome::Loaded) << f.name << ": " << r.reason;
    EXPECT_EQ(r.image->ImageLength, f.imageLength) << f.name;
  }
}

}  // namespace
}  // namespace nrflash
