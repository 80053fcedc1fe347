// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cctype>

#include "serial/WindowsPorts.h"

namespace nrflash {
namespace {

// Joins two sources into one port list, matching port names without regard to case. The names in
// serialComm go in first, then each device record enriches its entry or adds a new one.
// CompletePortInfo runs over the merged list before it is sorted.
bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::vector<SSerInfo> MergeWindowsPorts(const std::vector<std::string>& serialComm,
                                        const std::vector<PortDevice>& devices) {
  std::vector<SSerInfo> ports;
  // Finds or appends, so a repeated name yields one entry. The pointer leads into the vector and a
  // later append may invalidate it, so use it before calling add again.
  auto add = [&ports](const std::string& name) -> SSerInfo* {
    if (name.empty()) return nullptr;
    for (SSerInfo& p : ports) {
      if (SameName(p.PortName, name)) return &p;
    }
    SSerInfo p;
    p.PortName = name;
    p.DevicePath = "\\\\.\\" + name;
    ports.push_back(std::move(p));
    return &ports.back();
  };
  for (const std::string& name : serialComm) add(name);
  for (const PortDevice& d : devices) {
    SSerInfo* p = add(d.portName);
    if (!p) continue;
    // When records share a port, the USB flag stays set once given, while later non-empty texts
    // replace earlier ones.
    p->IsUsbDevice = p->IsUsbDevice || d.usb;
    if (!d.description.empty()) p->PortDescription = d.description;
    if (!d.friendlyName.empty()) {
      p->FriendlyName = d.friendlyName;
    } else if (!d.description.empty()) {
      p->FriendlyName = d.description + " (" + p->PortName + ")";
    }
  }
  CompletePortInfo(ports);
  std::stable_sort(ports.begin(), ports.end(),
                   [](const SSerInfo& a, const SSerInfo& b) { return PortNameBefore(a.PortName, b.PortName); });
  return ports;
}

}  // namespace nrflash
