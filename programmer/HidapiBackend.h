// SPDX-License-Identifier: MIT
// The USB programmer through hidapi (hidraw on Linux): enumerated by vendor
// 0xFFCA and product 0x0123, opened for reading and writing.
//
// hidapi finds the device; the reports then go through the hidraw node
// itself. hidapi 0.13 writes a per-device error string in both hid_read and
// hid_write without a lock, so reading on the reader thread while the UI
// thread writes would race inside hidapi; on the node's descriptor both are
// plain system calls.
#pragma once

#include "programmer/HidLink.h"

namespace nrflash {

class HidapiBackend : public ProgrammerBackend {
 public:
  HidapiBackend();
  ~HidapiBackend() override;
  OpenedProgrammer FindProgrammer() override;
};

}  // namespace nrflash
