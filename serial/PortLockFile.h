// SPDX-License-Identifier: MIT
// The lock file that keeps two programs off one serial port on Linux.
//
// Serial programs agree on a file "LCK..<name>" in the first usable lock
// folder (/var/lock, ..., /run/lock, /tmp): <name> is the node's path
// without "/dev/", every '/' made '_' (/dev/ttyUSB0: LCK..ttyUSB0,
// /dev/pts/3: LCK..pts_3). The file is made exclusively and holds the
// owner's pid, program name, host name, machine id and boot id, one a line,
// and stays flock()ed while the port is open: the layout Qt's serial port
// uses, so nrflash, Qt programs and the classic tools (minicom's pid-only
// files) keep off each other's ports. A port opened through a symbolic
// link takes the lock of the link's name and of the device it leads to.
//
// A file left by a program that is gone is stale and taken over: nobody
// holds its flock, and its pid runs no more (or runs another program now,
// or the machine has rebooted since).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace nrflash {

class PortLockFile {
 public:
  enum class Result {
    Locked,         // ours until Unlock() (or destruction)
    HeldElsewhere,  // another program's live lock
    Unavailable,    // no lock folder will take the file; the port is opened without one
  };

  PortLockFile() = default;
  ~PortLockFile() { Unlock(); }
  PortLockFile(const PortLockFile&) = delete;
  PortLockFile& operator=(const PortLockFile&) = delete;

  // Takes the lock of the port at `path` (a path, not a bare name).
  Result Lock(const std::string& path);
  void Unlock();
  // The files held now.
  std::vector<std::string> Files() const;

 private:
  std::vector<std::pair<std::string, int>> held_;  // file, open descriptor holding its flock
};

// The lock file of the node at `path`; empty when no lock folder is usable.
std::string PortLockFilePath(const std::string& path);

}  // namespace nrflash
