// SPDX-License-Identifier: MIT
// The main window's side of device arrival and removal: the handler's host
// over the window's engines, the udev monitor, and under `--simulate` the
// "模拟设备" menu that plugs and unplugs simulated adapters and the
// simulated programmer.
#include <QMenuBar>
#include <QtDebug>

#include "app/CVX81KX_UPGRADEDlg.h"
#include "app/SimulatedPorts.h"
#include "devices/UdevMonitor.h"

namespace nrflash {
namespace {

// Settings that name another programmer than the default one.
constexpr const char* kProgrammerUsbIdSetting = "devices/programmerUsbId";            // "ffca:0123"
constexpr const char* kProgrammerPathSetting = "devices/programmerInterfacePath";    // a \\?\hid#... path

class WindowDeviceHost : public DeviceHost {
 public:
  explicit WindowDeviceHost(CVX81KX_UPGRADEDlg& w) : w_(w), logger_(w.LogView(), Logger::SystemLocalTime) {}

  WorkMode CurrentWorkMode() const override { return w_.State().mode; }
  void Log(LogColour colour, const Text& message) override { logger_.Line(message, colour); }
  void MarkPortListStale() override { w_.Ports().MarkStale(); }
  void ProgrammerArrived() override { w_.Programmer().ProgrammerArrived(); }
  void ProgrammerRemoved() override { w_.Programmer().ProgrammerRemoved(); }
  std::vector<std::string> PortPathsInUse() const override {
    const bool inUse = w_.Link().PortOpen() || (w_.State().mode == WorkMode::Isp && w_.Engine().Running());
    return inUse ? w_.Link().PortPaths() : std::vector<std::string>{};
  }
  bool IspOperationRunning() const override { return w_.Engine().Running(); }
  void StopIspOperation() override { w_.Engine().StopIspOperation(); }
  bool SerialLinkOpen() const override { return w_.Link().PortOpen(); }
  void CloseSerialLink() override { w_.Link().CloseSerialLink(); }
  void ShowIdleControls() override { w_.ShowIdleControls(); }
  void StopTouchLink() override { w_.StopTouchLink(); }

 private:
  CVX81KX_UPGRADEDlg& w_;
  Logger logger_;
};

ProgrammerId ProgrammerIdFrom(QSettings& settings) {
  ProgrammerId id;
  const QString usb = settings.value(QString::fromLatin1(kProgrammerUsbIdSetting)).toString();
  if (!usb.isEmpty() && !ParseUsbId(usb.toStdString(), id.usb))
    qWarning("nrflash: setting %s=\"%s\" is not vendor:product in hex; using ffca:0123", kProgrammerUsbIdSetting,
             qPrintable(usb));
  const QString path = settings.value(QString::fromLatin1(kProgrammerPathSetting)).toString();
  if (!path.isEmpty()) id.ProgrammerInterfacePath = path.toStdString();
  return id;
}

}  // namespace

void CVX81KX_UPGRADEDlg::ConnectDevices() {
  deviceHost_ = std::make_unique<WindowDeviceHost>(*this);
  devices_ = std::make_unique<DeviceChangeHandler>(*deviceHost_, ProgrammerIdFrom(*services_.settings));
  auto sink = [this](DeviceEvent event, const DeviceIdentity& identity) { devices_->OnDeviceChange(event, identity); };
  if (services_.watchDevices) {
    udevMonitor_ = std::make_unique<UdevMonitor>(sink);
    std::string error;
    if (!udevMonitor_->Start(&error)) {
      qWarning("nrflash: device arrival and removal are not reported: %s", error.c_str());
      udevMonitor_.reset();
    }
  }
  if (services_.simulation) {
    simulatedDevices_ = std::make_unique<SimulatedDeviceSource>(sink);
    BuildSimulatedDevicesMenu();
  }
}

bool CVX81KX_UPGRADEDlg::WatchingDevices() const { return udevMonitor_ && udevMonitor_->Running(); }

void CVX81KX_UPGRADEDlg::BuildSimulatedDevicesMenu() {
  simulatedDevicesMenu_ = menuBar()->addMenu(tr("模拟设备"));
  // The adapters' nodes are the simulated peers' ptys as they are now (a
  // model change starts the peers on new ones).
  for (const std::string& name : {SimulatedPorts::kChipName, SimulatedPorts::kDownloaderName, SimulatedPorts::kTouchName}) {
    const QString label = QString::fromStdString(name);
    auto adapter = [this, name] { return SimulatedDeviceSource::Adapter(services_.simulation->Resolve(name)); };
    connect(simulatedDevicesMenu_->addAction(tr("插入串口 %1").arg(label)), &QAction::triggered, this,
            [this, adapter] { simulatedDevices_->Plug(adapter()); });
    connect(simulatedDevicesMenu_->addAction(tr("拔出串口 %1").arg(label)), &QAction::triggered, this,
            [this, adapter] { simulatedDevices_->Unplug(adapter()); });
  }
  simulatedDevicesMenu_->addSeparator();
  connect(simulatedDevicesMenu_->addAction(tr("插入烧录器")), &QAction::triggered, this,
          [this] { simulatedDevices_->Plug(SimulatedDeviceSource::Programmer(devices_->Programmer())); });
  connect(simulatedDevicesMenu_->addAction(tr("拔出烧录器")), &QAction::triggered, this,
          [this] { simulatedDevices_->Unplug(SimulatedDeviceSource::Programmer(devices_->Programmer())); });
}

// Touch debugging's link went with its adapter: polling stops, the link
// closes, the panel turns idle.
void CVX81KX_UPGRADEDlg::StopTouchLink() {
  Touch().AdapterRemoved();
  if (link_.PortOpen()) link_.CloseSerialLink();
}

}  // namespace nrflash
