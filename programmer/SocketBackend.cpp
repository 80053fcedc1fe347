// SPDX-License-Identifier: MIT
#include "programmer/SocketBackend.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "programmer/FdHidLink.h"

namespace nrflash {

OpenedProgrammer SocketBackend::FindProgrammer() {
  OpenedProgrammer result;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path too long for sun_path cannot name a socket; it is no programmer.
  if (path_.empty() || path_.size() >= sizeof address.sun_path) return result;
  std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);

  const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return result;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return result;
  }
  result.search.found = true;
  result.link = std::make_shared<FdHidLink>(fd, FdHidLink::Framing::Datagram);
  return result;
}

}  // namespace nrflash
