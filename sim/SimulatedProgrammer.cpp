// SPDX-License-Identifier: MIT
#include "sim/SimulatedProgrammer.h"

#include <sys/socket.h>

#include "programmer/FdHidLink.h"

namespace nrflash::sim {

bool SimulatedProgrammer::Start(ProgrammerSimOptions options, std::string* error) {
  // The old server is destroyed first, so two never run side by side; a failed start leaves null.
  server_.reset();
  server_ = ProgrammerServer::Start(std::move(options), error);
  return server_ != nullptr;
}

OpenedProgrammer SimulatedProgrammer::FindProgrammer() {
  OpenedProgrammer result;
  int fds[2];
  // SOCK_SEQPACKET keeps message boundaries, which the Datagram framing below needs to tell
  // reports apart.
  if (!server_ || socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return result;
  server_->Attach(fds[1]);
  result.search.found = true;
  result.link = std::make_shared<FdHidLink>(fds[0], FdHidLink::Framing::Datagram);
  return result;
}

}  // namespace nrflash::sim
