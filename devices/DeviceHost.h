// SPDX-License-Identifier: MIT
// What the device-change handler needs from the window: the log, the port
// list, the work mode and the activities that depend on a device. The
// window implements it over its engines; tests implement it as a recorder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/LogLine.h"
#include "core/WorkMode.h"

namespace nrflash {

class DeviceHost {
 public:
  virtual ~DeviceHost() = default;

  virtual WorkMode CurrentWorkMode() const = 0;
  virtual void Log(LogColour colour, const Text& message) = 0;
  // The port lists are rebuilt at their next use.
  virtual void MarkPortListStale() = 0;

  // The programmer came or went: it logs its own line; on removal its
  // reader ends and a running download fails.
  virtual void ProgrammerArrived() = 0;
  virtual void ProgrammerRemoved() = 0;

  // The serial port the running activity uses, as opened and resolved
  // (symbolic links followed when it was opened); empty when none is used.
  virtual std::vector<std::string> PortPathsInUse() const = 0;

  // ISP: an operation is running (or still ending).
  virtual bool IspOperationRunning() const = 0;
  // Stops it without an answer from the chip: red "--> 停止升级!", timers
  // stopped, link closed, controls idle.
  virtual void StopIspOperation() = 0;
  virtual bool SerialLinkOpen() const = 0;
  virtual void CloseSerialLink() = 0;
  virtual void ShowIdleControls() = 0;

  // Touch debugging: stop polling, close the link, put the panel idle.
  virtual void StopTouchLink() = 0;
};

}  // namespace nrflash
