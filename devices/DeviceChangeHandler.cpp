// SPDX-License-Identifier: MIT
#include "devices/DeviceChangeHandler.h"

namespace nrflash {

DeviceChangeHandler::DeviceChangeHandler(DeviceHost& host, ProgrammerId programmer)
    : host_(host), programmer_(std::move(programmer)) {}

void DeviceChangeHandler::OnDeviceChange(DeviceEvent event, const DeviceIdentity& identity) {
  // An Other event skips classification and logging but still reaches the stale mark at the end.
  if (event != DeviceEvent::Other) {
    const DeviceKind kind = ClassifyDevice(identity, programmer_);
    const bool arrival = event == DeviceEvent::Arrival;
    switch (kind) {
      case DeviceKind::Programmer:
        if (arrival) {
          host_.ProgrammerArrived();
        } else {
          host_.ProgrammerRemoved();
        }
        break;
      case DeviceKind::SerialAdapter:
        if (arrival) {
          host_.Log(LogColour::Normal, kAdapterArrivedLine);
        } else {
          host_.Log(LogColour::Red, kAdapterRemovedLine);
          // Runs after the red line is logged, so pulling out an adapter that is not in use is
          // still reported.
          AdapterRemoved(identity);
        }
        break;
      case DeviceKind::Other:
        break;
    }
  }
  // Any change may add or remove a port, also one we do not classify.
  host_.MarkPortListStale();
}

void DeviceChangeHandler::AdapterRemoved(const DeviceIdentity& identity) {
  const WorkMode mode = host_.CurrentWorkMode();
  if (mode == WorkMode::Programmer) return;
  // Everything past this point ends work on the port, so a removal that does not match a path in
  // use must stop here.
  if (!IsPortInUse(identity, host_.PortPathsInUse())) return;
  if (mode == WorkMode::TouchDebug) {
    host_.StopTouchLink();
    return;
  }
  // A running operation is stopped as a whole, and the return keeps the link from being closed
  // twice. Otherwise a link may still be open with nothing running, and it is closed before the
  // controls go idle.
  if (host_.IspOperationRunning()) {
    host_.StopIspOperation();  // closes the link and idles the controls itself
    return;
  }
  if (host_.SerialLinkOpen()) host_.CloseSerialLink();
  host_.ShowIdleControls();
}

}  // namespace nrflash
