// SPDX-License-Identifier: MIT
#include "devices/UdevMonitor.h"

#include <libudev.h>

#include <cstring>

#include "devices/DeviceClassifier.h"

namespace nrflash {
namespace {

// Listens to udev and passes each tty or hidraw event to the sink with the ids of the USB device
// behind it. Start opens the monitor, records the devices already present and only then attaches
// the Qt notifier, which calls OnReadable when events wait. IdentityOf builds the identity and
// keeps usbParents_ up to date: entries are written while a device is present and dropped on its
// removal.
std::optional<UsbId> IdsFrom(const char* vendor, const char* product) {
  if (!vendor || !product) return std::nullopt;
  UsbId id;
  if (!ParseUsbId(std::string(vendor) + ":" + product, id)) return std::nullopt;
  return id;
}

// The USB device the node hangs off, looked up in sysfs (present devices only).
std::optional<UsbId> UsbParentOf(udev_device* device) {
  udev_device* usb = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
  if (!usb) return std::nullopt;
  return IdsFrom(udev_device_get_sysattr_value(usb, "idVendor"), udev_device_get_sysattr_value(usb, "idProduct"));
}

// The same ids from udev's properties (kept in removal notifications too):
// ID_BUS/ID_VENDOR_ID/ID_MODEL_ID for USB serial nodes.
std::optional<UsbId> UsbIdsFromProperties(udev_device* device) {
  const char* bus = udev_device_get_property_value(device, "ID_BUS");
  // Without this check the vendor and model ids of a device on another bus would pass for USB ids.
  if (!bus || std::strcmp(bus, "usb") != 0) return std::nullopt;
  return IdsFrom(udev_device_get_property_value(device, "ID_VENDOR_ID"),
                 udev_device_get_property_value(device, "ID_MODEL_ID"));
}

const char* OrEmpty(const char* s) { return s ? s : ""; }

}  // namespace

DeviceEvent DeviceEventOfAction(const char* action) {
  if (!action) return DeviceEvent::Other;
  if (std::strcmp(action, "add") == 0) return DeviceEvent::Arrival;
  if (std::strcmp(action, "remove") == 0) return DeviceEvent::Removal;
  return DeviceEvent::Other;
}

UdevMonitor::UdevMonitor(Sink sink, QObject* parent) : QObject(parent), sink_(std::move(sink)) {}

UdevMonitor::~UdevMonitor() {
  // The notifier goes first, because it watches the socket that the monitor owns and closes with
  // its last reference.
  notifier_.reset();
  if (monitor_) udev_monitor_unref(monitor_);
  if (udev_) udev_unref(udev_);
}

bool UdevMonitor::Start(std::string* error) {
  if (Running()) return true;
  // Releases whatever was opened so far and nulls the pointers, so the destructor does not release
  // them twice and Start can be called again.
  auto fail = [&](const char* why) {
    if (error) *error = why;
    if (monitor_) udev_monitor_unref(std::exchange(monitor_, nullptr));
    if (udev_) udev_unref(std::exchange(udev_, nullptr));
    return false;
  };
  udev_ = udev_new();
  if (!udev_) return fail("udev_new failed");
  monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
  if (!monitor_) return fail("no udev netlink monitor");
  // Both filters are added before receiving is enabled, so the socket does not queue events of
  // other subsystems.
  if (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "tty", nullptr) < 0 ||
      udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
      udev_monitor_enable_receiving(monitor_) < 0)
    return fail("cannot listen to udev");
  const int fd = udev_monitor_get_fd(monitor_);
  if (fd < 0) return fail("no udev monitor socket");

  // What is plugged in already, so that its removal can be told apart.
  if (udev_enumerate* e = udev_enumerate_new(udev_)) {
    udev_enumerate_add_match_subsystem(e, "tty");
    udev_enumerate_add_match_subsystem(e, "hidraw");
    udev_enumerate_scan_devices(e);
    udev_list_entry* entry;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e)) {
      if (udev_device* d = udev_device_new_from_syspath(udev_, udev_list_entry_get_name(entry))) {
        Remember(d);
        udev_device_unref(d);
      }
    }
    udev_enumerate_unref(e);
  }

  // Created last, since Running() tests this pointer: it turns true only when the whole setup has
  // succeeded.
  notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &UdevMonitor::OnReadable);
  return true;
}

void UdevMonitor::Remember(udev_device* device) {
  std::optional<UsbId> ids = UsbParentOf(device);
  if (!ids) ids = UsbIdsFromProperties(device);
  // Stored even when no ids were found; such an entry means the device was seen without a USB
  // parent.
  usbParents_[OrEmpty(udev_device_get_syspath(device))] = ids;
}

UdevIdentity UdevMonitor::IdentityOf(udev_device* device, bool removed) {
  UdevIdentity id;
  id.subsystem = OrEmpty(udev_device_get_subsystem(device));
  id.devnode = OrEmpty(udev_device_get_devnode(device));
  udev_list_entry* link;
  udev_list_entry_foreach(link, udev_device_get_devlinks_list_entry(device)) {
    id.devlinks.emplace_back(udev_list_entry_get_name(link));
  }
  const std::string syspath = OrEmpty(udev_device_get_syspath(device));
  if (!removed) {
    Remember(device);
    id.usbParent = usbParents_[syspath];
    return id;
  }
  // The notification's own properties win; the remembered ids fill in only when those give none.
  id.usbParent = UsbIdsFromProperties(device);
  if (auto it = usbParents_.find(syspath); it != usbParents_.end()) {
    if (!id.usbParent) id.usbParent = it->second;
    // Dropped even when the entry was not needed, so a later device at the same syspath cannot
    // inherit these ids.
    usbParents_.erase(it);
  }
  return id;
}

void UdevMonitor::OnReadable() {
  // The socket is non-blocking: drain what is queued, then return.
  while (udev_device* device = udev_monitor_receive_device(monitor_)) {
    const DeviceEvent event = DeviceEventOfAction(udev_device_get_action(device));
    // The identity holds its own copies of the strings, so the udev device can be released before
    // the sink runs.
    const UdevIdentity identity = IdentityOf(device, event == DeviceEvent::Removal);
    udev_device_unref(device);
    sink_(event, identity);
  }
}

}  // namespace nrflash
