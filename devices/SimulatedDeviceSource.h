// SPDX-License-Identifier: MIT
// Device notifications without hardware: `nrflash --simulate` and the
// tests plug and unplug simulated devices, and the notifications reach the
// same handler the udev monitor feeds, in the same form (a tty node with a
// USB parent for an adapter, a hidraw node of ffca:0123 for the programmer).
#pragma once

#include <functional>
#include <string>

#include "devices/DeviceClassifier.h"

namespace nrflash {

class SimulatedDeviceSource {
 public:
  using Sink = std::function<void(DeviceEvent, const DeviceIdentity&)>;

  explicit SimulatedDeviceSource(Sink sink) : sink_(std::move(sink)) {}

  // A CH340 adapter whose tty node is `devnode` (a pty path in simulation).
  static UdevIdentity Adapter(std::string devnode) {
    return UdevIdentity{"tty", UsbId{0x1A86, 0x7523}, std::move(devnode), {}};
  }
  static UdevIdentity Programmer(const ProgrammerId& id = {}) {
    return UdevIdentity{"hidraw", id.usb, "/dev/hidraw-sim", {}};
  }

  void Plug(const DeviceIdentity& device) { sink_(DeviceEvent::Arrival, device); }
  void Unplug(const DeviceIdentity& device) { sink_(DeviceEvent::Removal, device); }

 private:
  Sink sink_;
};

}  // namespace nrflash
