// SPDX-License-Identifier: MIT
#include "serial/UdevPorts.h"

#include <libudev.h>

#include <memory>
#include <string_view>

namespace nrflash {
namespace {

// Scans udev's tty subsystem and turns each entry that passes the filters into one SSerInfo.
// EnumerateUdevPorts drives the walk: it loads each device from its sysfs path, drops reserved
// 8250 slots and parentless ttys outside a short prefix list, and fills in names from udev's
// properties. The udev handles sit in unique_ptrs with UdevFree, so every early return or continue
// gives its reference back.
struct UdevFree {
  void operator()(udev* u) const { udev_unref(u); }
  void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
  void operator()(udev_device* d) const { udev_device_unref(d); }
};

// An absent property becomes an empty string, because a std::string must not be built from null.
std::string Property(udev_device* dev, const char* name) {
  const char* value = udev_device_get_property_value(dev, name);
  return value ? value : "";
}

// Ports with no parent device that are still real lines.
bool VirtualButUsable(std::string_view name) {
  return name.starts_with("rfcomm") || name.starts_with("tnt") || name.starts_with("ttyGS");
}

// An 8250 slot the kernel reserves without a UART behind it says type 0.
bool Unused8250(udev_device* dev, udev_device* parent) {
  const char* driver = udev_device_get_driver(parent);
  // Type 0 counts against a port only under this driver; a tty on another driver is kept whatever
  // its type says.
  if (driver == nullptr || std::string_view(driver) != "serial8250") return false;
  const char* type = udev_device_get_sysattr_value(dev, "type");
  return type != nullptr && std::string_view(type) == "0";
}

}  // namespace

PortEnumeration EnumerateUdevPorts() {
  PortEnumeration result;
  std::unique_ptr<udev, UdevFree> context(udev_new());
  if (!context) {
    result.error = "cannot reach udev to list the serial ports";
    return result;
  }
  std::unique_ptr<udev_enumerate, UdevFree> enumerate(udev_enumerate_new(context.get()));
  if (!enumerate || udev_enumerate_add_match_subsystem(enumerate.get(), "tty") < 0 ||
      udev_enumerate_scan_devices(enumerate.get()) < 0) {
    result.error = "cannot list the serial ports through udev";
    return result;
  }
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
    std::unique_ptr<udev_device, UdevFree> dev(
        udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
    // A device unplugged since the scan can no longer be loaded; it is skipped and the rest are
    // still listed.
    if (!dev) continue;
    const char* node = udev_device_get_devnode(dev.get());
    const char* name = udev_device_get_sysname(dev.get());
    if (node == nullptr || name == nullptr) continue;
    SSerInfo port;
    port.DevicePath = node;
    port.PortName = name;
    udev_device* parent = udev_device_get_parent(dev.get());  // owned by dev
    if (parent) {
      if (Unused8250(dev.get(), parent)) continue;
      std::string model = Property(dev.get(), "ID_MODEL");
      for (char& c : model) {
        if (c == '_') c = ' ';
      }
      port.PortDescription = model;
      port.IsUsbDevice = !Property(dev.get(), "ID_VENDOR_ID").empty();
    } else if (!VirtualButUsable(port.PortName)) {
      continue;
    }
    // With model "USB Serial", ttyUSB0 shows as "USB Serial (ttyUSB0)"; without a model, as for
    // rfcomm0 with no parent, the bare port name stands.
    port.FriendlyName = port.PortDescription.empty() ? port.PortName : port.PortDescription + " (" + port.PortName + ")";
    result.ports.push_back(std::move(port));
  }
  return result;
}

}  // namespace nrflash
