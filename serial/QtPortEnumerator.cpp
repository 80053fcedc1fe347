// SPDX-License-Identifier: MIT
#include "serial/QtPortEnumerator.h"

#include <QSerialPortInfo>

namespace nrflash {

// Copies each port Qt reports into the form PortList works on, keeping Qt's order and leaving the
// sorting to PortList.
PortEnumeration EnumerateSerialPorts() {
  PortEnumeration result;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
    SSerInfo port;
    port.DevicePath = info.systemLocation().toStdString();
    port.PortName = info.portName().toStdString();
    const QString description = info.description();
    port.FriendlyName = description.isEmpty() ? port.PortName : (description + " (" + info.portName() + ")").toStdString();
    port.IsUsbDevice = info.hasVendorIdentifier();
    // May be empty; CompletePortInfo then fills it from the friendly name.
    port.PortDescription = description.toStdString();
    result.ports.push_back(std::move(port));
  }
  return result;
}

}  // namespace nrflash
