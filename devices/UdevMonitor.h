// SPDX-License-Identifier: MIT
// Device arrival and removal from udev: a netlink monitor on the tty and
// hidraw subsystems, its socket watched on the UI thread (no thread of its
// own). Each notification is turned into a DeviceIdentity and handed on.
//
// A removed device's sysfs entries are gone by the time its notification
// comes, so its USB parent cannot be looked up then; the parent's ids are
// taken from udev's properties, or else remembered from when the device was
// seen (at start or on arrival).
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "devices/DeviceIdentity.h"

struct udev;
struct udev_device;
struct udev_monitor;

namespace nrflash {

class UdevMonitor : public QObject {
  Q_OBJECT

 public:
  using Sink = std::function<void(DeviceEvent, const DeviceIdentity&)>;

  explicit UdevMonitor(Sink sink, QObject* parent = nullptr);
  ~UdevMonitor() override;

  // Starts listening; false (with the reason) when udev cannot be reached,
  // e.g. in a container without a udev daemon.
  bool Start(std::string* error = nullptr);
  bool Running() const { return notifier_ != nullptr; }

 private:
  void OnReadable();
  UdevIdentity IdentityOf(udev_device* device, bool removed);
  void Remember(udev_device* device);

  Sink sink_;
  udev* udev_ = nullptr;
  udev_monitor* monitor_ = nullptr;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::map<std::string, std::optional<UsbId>> usbParents_;  // by syspath
};

// "add" and "remove"; other actions (change, bind, ...) are Other.
DeviceEvent DeviceEventOfAction(const char* action);

}  // namespace nrflash
