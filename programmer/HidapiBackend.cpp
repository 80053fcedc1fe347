// SPDX-License-Identifier: MIT
#include "programmer/HidapiBackend.h"

#include <fcntl.h>
#include <hidapi.h>

#include <set>
#include <string>

#include "programmer/FdHidLink.h"

namespace nrflash {

HidapiBackend::HidapiBackend() { hid_init(); }

HidapiBackend::~HidapiBackend() { hid_exit(); }

OpenedProgrammer HidapiBackend::FindProgrammer() {
  OpenedProgrammer result;
  hid_device_info* devices = hid_enumerate(kProgrammerVendorId, kProgrammerProductId);
  // One device is listed once per usage of its report descriptor.
  std::set<std::string> tried;
  for (hid_device_info* d = devices; d != nullptr; d = d->next) {
    if (d->path == nullptr || !tried.insert(d->path).second) continue;
    if (d->vendor_id != kProgrammerVendorId || d->product_id != kProgrammerProductId) continue;
    const int fd = open(d->path, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
      ++result.search.unopenable;  // held by another program, or no access rights
      continue;
    }
    result.search.found = true;
    result.link = std::make_shared<FdHidLink>(fd, FdHidLink::Framing::Hidraw);
    break;
  }
  hid_free_enumeration(devices);
  return result;
}

}  // namespace nrflash
