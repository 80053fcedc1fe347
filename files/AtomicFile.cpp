// SPDX-License-Identifier: MIT
#include "files/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/Utf8Path.h"

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace nrflash {
namespace {

// Replaces a file's content through a temporary file beside it. WriteFileAtomically creates that
// file under an unused name, writes and flushes it, then renames it over the target. The small
// wrappers hide the differences between the Windows and POSIX calls, and all report failure
// through errno. The process-wide counter helps keep temporary names apart.
std::string SystemError(int code) { return std::generic_category().message(code); }

#ifdef _WIN32
int OpenNew(const std::filesystem::path& path) {
  return ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}
int WriteSome(int fd, const char* data, std::size_t size) {
  // _write takes an unsigned count and returns an int, so one call is held to 1 GiB; the caller's
  // loop writes the rest.
  return ::_write(fd, data, static_cast<unsigned>(size > 1u << 30 ? 1u << 30 : size));
}
int Sync(int fd) { return ::_commit(fd); }
int CloseFd(int fd) { return ::_close(fd); }
int ProcessId() { return ::_getpid(); }
#else
int OpenNew(const std::filesystem::path& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}
ssize_t WriteSome(int fd, const char* data, std::size_t size) { return ::write(fd, data, size); }
int Sync(int fd) { return ::fsync(fd); }
int CloseFd(int fd) { return ::close(fd); }
int ProcessId() { return static_cast<int>(::getpid()); }
#endif

std::atomic<unsigned> g_counter{0};

}  // namespace

AtomicWriteResult WriteFileAtomically(const std::string& path, std::string_view content) {
  AtomicWriteResult r;
  const std::filesystem::path target = PathFromUtf8(path);
  // An empty path, or one ending in a separator, names no file to replace.
  if (target.filename().empty()) {
    r.error = SystemError(EISDIR);
    return r;
  }
  std::error_code ec;
  if (std::filesystem::is_directory(target, ec)) {
    r.error = SystemError(EISDIR);
    return r;
  }
  // A free name beside the target.
  std::filesystem::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = target;
    // The process id separates running programs and the counter separates calls within one:
    // "fw.bin" might become "fw.bin.4711.0.tmp". The same folder also means the same file system
    // normally, which rename needs.
    temp += "." + std::to_string(ProcessId()) + "." + std::to_string(g_counter++) + ".tmp";
    fd = OpenNew(temp);
    // Only a taken name is worth another try; a missing folder or denied access would fail the
    // same way again.
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    r.error = SystemError(errno);
    return r;
  }
  int failure = 0;
  // A write may take only part of the data, so the loop goes on from `done`; an interrupted call
  // is repeated.
  for (std::size_t done = 0; done < content.size() && failure == 0;) {
    const auto n = WriteSome(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno != EINTR) failure = errno;
    } else {
      done += static_cast<std::size_t>(n);
    }
  }
  if (failure == 0 && Sync(fd) != 0) failure = errno;
  // Closed even after a failure, to free the descriptor, but the first error is the one reported.
  if (CloseFd(fd) != 0 && failure == 0) failure = errno;
  if (failure != 0) {
    std::filesystem::remove(temp, ec);
    r.error = SystemError(failure);
    return r;
  }
#ifdef _WIN32
  // Replacing the old file, and on the disk when the call returns.
  ec.clear();
  if (!::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    ec = std::error_code(static_cast<int>(::GetLastError()), std::system_category());
#else
  std::filesystem::rename(temp, target, ec);
#endif
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    r.error = ec.message();
    return r;
  }
#ifndef _WIN32
  // The new name is on the disk only once the folder is.
  const int folder = ::open(target.parent_path().empty() ? "." : target.parent_path().c_str(), O_RDONLY | O_CLOEXEC);
  // The rename has already happened here: on failure `written` stays false although the target
  // holds the new content.
  if (folder < 0 || ::fsync(folder) != 0) {
    r.error = SystemError(errno);
    if (folder >= 0) ::close(folder);
    return r;
  }
  ::close(folder);
#endif
  r.written = true;
  return r;
}

}  // namespace nrflash
