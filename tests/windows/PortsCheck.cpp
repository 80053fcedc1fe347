// SPDX-License-Identifier: MIT
// The COM ports as `nrflash-cli ports` lists them on Windows, one name a
// line. scripts/wine-check.sh runs it under Wine with ports it maps.
#include <cstdio>

#include "serial/WindowsPorts.h"

int main() {
  using namespace nrflash;
  PortList list(EnumerateWindowsPorts);
  const int count = list.RefreshPortList();
  if (!list.LastError().empty()) {
    std::fprintf(stderr, "%s\n", list.LastError().c_str());
    return 1;
  }
  for (int i = 0; i < count; ++i) {
    const SSerInfo& p = list.Ports()[static_cast<std::size_t>(i)];
    std::printf("%s %s %s%s\n", list.PortNames()[static_cast<std::size_t>(i)].c_str(), p.DevicePath.c_str(),
                p.PortDescription.c_str(), p.IsUsbDevice ? " (USB)" : "");
  }
  return 0;
}
