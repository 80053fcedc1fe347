// SPDX-License-Identifier: MIT
// Whole-file writes: the new content or the old, and no temporary file left.
#include "files/AtomicFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace nrflash {
namespace {

namespace fs = std::filesystem;

// Checks whole-file replacement on a real folder under /tmp: a write either puts the complete new
// content in place, or fails with an error text and leaves the old file as it was. The tests write
// through WriteFileAtomically, read the bytes back with Read, and count the folder's entries to
// catch a temporary file left behind. Folder gives each test its own directory and removes it at
// scope end.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Folder {
  fs::path path;
  Folder() {
    // mkdtemp fills in the XXXXXX in place, so this must be a writable array and not a pointer to
    // a literal.
    char templ[] = "/tmp/nrflash-atomic-XXXXXX";
    path = ::mkdtemp(templ);
  }
  ~Folder() {
    std::error_code ec;
    // The folder may still be read-only if a test ended early, which would keep its content from
    // being deleted. The error_code overloads report failure without throwing from the destructor.
    fs::permissions(path, fs::perms::owner_all, ec);
    fs::remove_all(path, ec);
  }
  std::size_t Entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(path), {})); }
};

TEST(AtomicFile, WritesANewFileAndReplacesAnOldOneWithNothingLeftBeside) {
  Folder dir;
  const fs::path file = dir.path / "Touchconfig.TXT";
  AtomicWriteResult r = WriteFileAtomically(file.string(), "first\r\n");
  ASSERT_TRUE(r.written) << r.error;
  EXPECT_EQ(Read(file), "first\r\n");
  r = WriteFileAtomically(file.string(), "second, longer\r\n");
  ASSERT_TRUE(r.written) << r.error;
  EXPECT_EQ(Read(file), "second, longer\r\n");
  r = WriteFileAtomically(file.string(), "");
  ASSERT_TRUE(r.written) << r.error;
  EXPECT_EQ(Read(file), "");
  // Three writes to one name must leave one entry; a leftover temporary file would make it two.
  EXPECT_EQ(dir.Entries(), 1u);
}

TEST(AtomicFile, AFailedWriteKeepsTheOldFileAndSaysWhy) {
  Folder dir;
  const fs::path file = dir.path / "kept.txt";
  ASSERT_TRUE(WriteFileAtomically(file.string(), "old").written);
  struct Case {
    const char* what;
    std::string path;
  };
  const Case cases[] = {
      {"a folder that does not exist", (dir.path / "missing" / "x.txt").string()},
      {"a folder as the target", dir.path.string()},
  };
  for (const Case& c : cases) {
    const AtomicWriteResult r = WriteFileAtomically(c.path, "new");
    EXPECT_FALSE(r.written) << c.what;
    EXPECT_FALSE(r.error.empty()) << c.what;
  }
  if (::geteuid() != 0) {  // root writes into a read-only folder anyway
    fs::permissions(dir.path, fs::perms::owner_read | fs::perms::owner_exec);
    const AtomicWriteResult r = WriteFileAtomically(file.string(), "new");
    EXPECT_FALSE(r.written);
    EXPECT_FALSE(r.error.empty());
    fs::permissions(dir.path, fs::perms::owner_all);
  }
  EXPECT_EQ(Read(file), "old");
  EXPECT_EQ(dir.Entries(), 1u);
}

}  // namespace
}  // namespace nrflash
