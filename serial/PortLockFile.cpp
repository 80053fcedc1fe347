// SPDX-License-Identifier: MIT
#include "serial/PortLockFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>

namespace nrflash {
namespace {

// A lock file nobody can tell the owner of (empty, garbled) is taken over
// after this long, as Qt does.
constexpr long kUnreadableStaleSeconds = 30;

// A file that cannot be opened reads as empty text, which the callers take as "not known".
std::string FileText(const std::string& path) {
  std::ifstream in(path);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  return text.substr(start);
}

// The program a process runs, by its file name ("nrflash"); empty when not known.
std::string ProgramOf(pid_t pid) {
  char target[PATH_MAX];
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  // readlink adds no terminating zero, so the string is built from the returned length.
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  if (n <= 0) return {};
  std::string path(target, static_cast<std::size_t>(n));
  constexpr std::string_view kDeleted = " (deleted)";
  // Linux adds this ending once the running program's file is removed or replaced. Left on, a
  // program updated while running would not match the name in its own lock file and its lock would
  // look stale.
  if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string HostName() {
  // The zeroed buffer and the size less one keep a terminating zero even when the name is cut
  // short.
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::string MachineId() {
  std::string id = Trimmed(FileText("/etc/machine-id"));
  if (id.empty()) id = Trimmed(FileText("/var/lib/dbus/machine-id"));
  return id;
}

std::string BootId() { return Trimmed(FileText("/proc/sys/kernel/random/boot_id")); }

// Stale reads these lines back by position (0 pid, 1 program, 3 machine id, 4 boot id), so the
// order must stay. A value that is not known still takes up its line, empty, and the later ones
// keep their places.
std::string Contents() {
  std::ostringstream out;
  out << ::getpid() << '\n'
      << ProgramOf(::getpid()) << '\n'
      << HostName() << '\n'
      << MachineId() << '\n'
      << BootId() << '\n';
  return out.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // Trimming matters for the pid: a trailing blank would fail the whole-number test in Stale.
  for (std::string line; std::getline(in, line);) lines.push_back(Trimmed(line));
  return lines;
}

// Someone holds the file's flock.
bool Flocked(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // A shared lock is refused only while another open of the file holds an exclusive one. flock
  // belongs to the open file, so a lock held by this same process is noticed too. If the try
  // succeeds, closing fd gives it up again.
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

// A held flock settles the matter as live. Otherwise the boot id, the pid and the program name are
// checked in turn, and each can only prove the file stale; what none of them disproves counts as
// live.
bool Stale(const std::string& file) {
  if (Flocked(file)) return false;
  const std::vector<std::string> lines = Lines(FileText(file));
  char* end = nullptr;
  const long pid = lines.empty() ? 0 : std::strtol(lines[0].c_str(), &end, 10);
  // Text such as "12ab" stops at the "a" and is no pid. Zero and negative values must not reach
  // kill below, where they would mean process groups.
  if (pid <= 0 || end == nullptr || *end != '\0') {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return true;  // gone already
    // A new file may still be waiting for its owner to write to it, so one 10 seconds old is kept
    // and one 31 seconds old is stale.
    return std::time(nullptr) - st.st_mtime > kUnreadableStaleSeconds;
  }
  // Written on this machine (Qt's layout names it): a reboot ends every lock.
  const bool thisMachine = lines.size() < 4 || lines[3].empty() || lines[3] == MachineId();
  if (thisMachine && lines.size() >= 5 && !lines[4].empty() && lines[4] != BootId()) return true;
  // Signal 0 sends nothing and only checks the pid. Just ESRCH means it is gone; EPERM means it
  // runs under another user.
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return true;
  // The pid lives, but runs another program now.
  if (lines.size() >= 2 && !lines[1].empty()) {
    const std::string running = ProgramOf(static_cast<pid_t>(pid));
    std::string named = lines[1];
    if (const std::size_t slash = named.rfind('/'); slash != std::string::npos) named = named.substr(slash + 1);
    // An empty name means /proc would not tell, as for another user's process, and proves nothing.
    if (!running.empty() && running != named) return true;
  }
  return false;
}

// Removes a stale file unless someone took it meanwhile.
void RemoveStale(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(file.c_str());
  ::close(fd);
}

enum class One { Locked, Held, Unavailable };

// heldFd is set only with Locked; the caller then owns the descriptor.
One LockOne(const std::string& file, int& heldFd) {
  // The second round is for making the file anew after a stale one was removed. If another program
  // gets in between, its live file is found and the answer is Held.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // O_EXCL makes the test and the creation one step, so of two programs trying at once only one
    // gets the file.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::flock(fd, LOCK_EX | LOCK_NB);  // ours: made just now
      const std::string text = Contents();
      if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        ::unlink(file.c_str());
        ::close(fd);
        return One::Unavailable;  // a full disk
      }
      heldFd = fd;
      return One::Locked;
    }
    if (errno != EEXIST) return One::Unavailable;
    if (!Stale(file)) return One::Held;
    RemoveStale(file);
  }
  return One::Held;
}

// "ttyUSB0" for /dev/ttyUSB0, "pts_3" for /dev/pts/3, "_tmp_sim" for /tmp/sim.
std::string LockName(const std::string& path) {
  std::string name = path.starts_with("/dev/") ? path.substr(5) : path;
  for (char& c : name)
    if (c == '/') c = '_';
  return "LCK.." + name;
}

bool Usable(const std::string& folder, const std::string& file) {
  if (::access(folder.c_str(), R_OK) != 0) return false;
  // A lock file that exists makes its folder usable even without write access, so that another
  // program's lock is seen rather than passed over.
  return ::access(file.c_str(), F_OK) == 0 || ::access(folder.c_str(), W_OK) == 0;
}

}  // namespace

std::string PortLockFilePath(const std::string& path) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string folders[] = {"/var/lock",  "/etc/locks", "/var/spool/locks",  "/var/spool/uucp",
                                 "/tmp",       "/var/tmp",   "/var/lock/lockdev", "/run/lock",
                                 tmp != nullptr && *tmp != '\0' ? std::string(tmp) : std::string("/tmp")};
  const std::string name = LockName(path);
  for (const std::string& folder : folders) {
    const std::string file = folder + "/" + name;
    if (Usable(folder, file)) return file;
  }
  return {};
}

PortLockFile::Result PortLockFile::Lock(const std::string& path) {
  Unlock();
  std::vector<std::string> paths{path};
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    // A path that is its own target must not be listed twice: the second round would find the file
    // just made, flocked, and report HeldElsewhere.
    if (path != real) paths.emplace_back(real);
    std::free(real);
  }
  bool any = false;
  for (const std::string& p : paths) {
    const std::string file = PortLockFilePath(p);
    if (file.empty()) continue;
    int fd = -1;
    switch (LockOne(file, fd)) {
      case One::Locked:
        held_.emplace_back(file, fd);
        any = true;
        break;
      case One::Held:
        // Gives back what an earlier round took, so a refused port leaves no lock on the link's
        // name.
        Unlock();
        return Result::HeldElsewhere;
      case One::Unavailable:
        break;
    }
  }
  return any ? Result::Locked : Result::Unavailable;
}

void PortLockFile::Unlock() {
  // Removed while the flock is still held. Closed first, the file could be replaced by another
  // program, and the unlink would delete that program's lock.
  for (const auto& [file, fd] : held_) {
    ::unlink(file.c_str());
    ::close(fd);
  }
  held_.clear();
}

std::vector<std::string> PortLockFile::Files() const {
  std::vector<std::string> files;
  for (const auto& held : held_) files.push_back(held.first);
  return files;
}

}  // namespace nrflash
