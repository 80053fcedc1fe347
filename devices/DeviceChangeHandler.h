// SPDX-License-Identifier: MIT
// Device arrival and removal: what the tool does when the USB-serial
// adapter or the programmer is plugged in or out.
//
// How it works. Every notification marks the port lists stale. Arrivals
// only log ("--> 烧录器连接成功...", "--> usb转串口插上..."). Removal of the
// programmer ends what reads from it. Removal of an adapter logs in red and
// then, if the port in use is that adapter's, ends what depends on it by
// work mode: ISP stops a running operation (or closes a link left open) and
// idles the controls; touch debugging stops polling and closes the link;
// programmer mode needs no serial port. Removing an adapter the tool is not
// using only logs: a second adapter pulled out must not kill a download.
//
// It keeps no state between notifications.
#pragma once

#include "devices/DeviceClassifier.h"
#include <utility>

#include "devices/DeviceHost.h"

namespace nrflash {

inline constexpr const char* kProgrammerArrivedLine = NR_TRANSLATE_NOOP("nrflash", "--> 烧录器连接成功...");
inline constexpr const char* kProgrammerRemovedLine = NR_TRANSLATE_NOOP("nrflash", "--> 烧录器断开连接...");
inline constexpr const char* kAdapterArrivedLine = NR_TRANSLATE_NOOP("nrflash", "--> usb转串口插上...");
inline constexpr const char* kAdapterRemovedLine = NR_TRANSLATE_NOOP("nrflash", "--> usb转串口拔出...");

class DeviceChangeHandler {
 public:
  explicit DeviceChangeHandler(DeviceHost& host, ProgrammerId programmer = {});

  void OnDeviceChange(DeviceEvent event, const DeviceIdentity& identity);

  const ProgrammerId& Programmer() const { return programmer_; }
  void SetProgrammer(ProgrammerId programmer) { programmer_ = std::move(programmer); }

 private:
  void AdapterRemoved(const DeviceIdentity& identity);

  DeviceHost& host_;
  ProgrammerId programmer_;
};

}  // namespace nrflash
