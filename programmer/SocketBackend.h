// SPDX-License-Identifier: MIT
// A programmer served by another process on a Unix SOCK_SEQPACKET socket
// (`--programmer-socket PATH`): the simulator, a test, a second station or
// a USB/IP bridge. Each datagram is one report, numbered as on the USB
// link (byte 0 the report id). A socket nobody listens on is no programmer.
#pragma once

#include <string>

#include "programmer/HidLink.h"

namespace nrflash {

class SocketBackend : public ProgrammerBackend {
 public:
  explicit SocketBackend(std::string path) : path_(std::move(path)) {}
  OpenedProgrammer FindProgrammer() override;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace nrflash
