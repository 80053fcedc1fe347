// SPDX-License-Identifier: MIT
// The main window's side of the ISP panel: the port list, and the program,
// verify and cancel operations run through the ISP engine; the mode lines a
// mode switch holds back until the engine has ended an operation.
#include <QTimer>

#include "app/CVX81KX_UPGRADEDlg.h"
#include "app/SimulatedPorts.h"
#include "isp/LoaderImage.h"
#include "isp/LoaderSource.h"

namespace nrflash {

void CVX81KX_UPGRADEDlg::ConnectIsp() {
  host_ = std::make_unique<QtIspHost>(link_, *log_, services_.isp);
  connect(host_.get(), &QtIspHost::busyChanged, this, [this](bool busy) {
    if (busy) {
      ShowBusyControls();
    } else {
      ShowIdleControls();
    }
  });
  connect(host_.get(), &QtIspHost::progressRangeChanged, progress_, &QProgressBar::setRange);
  connect(host_.get(), &QtIspHost::progressChanged, progress_, &QProgressBar::setValue);
  connect(host_.get(), &QtIspHost::logCleared, log_, &CRichEditCtrlEx::ClearLog);
  connect(host_.get(), &QtIspHost::userCancelled, this, [this] { workbench_.ReleaseImage(); });
  // Mode lines held back while the engine ended an operation: its end is
  // the last thing it tells.
  connect(host_.get(), &QtIspHost::operationEnded, this, [this] {
    QMetaObject::invokeMethod(this, [this] { FlushModeLines(); }, Qt::QueuedConnection);
  });

  PortComboBox& ports = ispPanel_->PortList();
  // This panel's drop-down also takes row 0 of a rebuilt list at once.
  connect(&ports, &PortComboBox::aboutToDropDown, this, [this, &ports] {
    if (!portList_.PortListStale) return;
    portList_.DropDown(ports);
    portList_.PortIndex = 0;
    portList_.PortNumber = portList_.PortCount > 0 ? PortNumberOf(portList_.PortNames().front()) : 0;
  });
  connect(&ports, &QComboBox::activated, this, [this, &ports] { portList_.SelectionChange(ports); });
  connect(ispPanel_, &CUpdataModeDlg::upgradeBaudIndexChanged, this,
          [this](int index) { state_.UpgradeBaudIndex = index; });
  connect(ispPanel_, &CUpdataModeDlg::programClicked, this, &CVX81KX_UPGRADEDlg::ProgramClicked);
  connect(ispPanel_, &CUpdataModeDlg::verifyClicked, this, &CVX81KX_UPGRADEDlg::VerifyClicked);
  connect(ispPanel_, &CUpdataModeDlg::cancelClicked, this, &CVX81KX_UPGRADEDlg::CancelClicked);
}

// The port the ISP panel names.
QString CVX81KX_UPGRADEDlg::PortToOpen() const { return PortPath(ispPanel_->PortList().currentText()); }

// The port a panel's list names: a simulated peer, a listed port (opened by
// its device path), or whatever path the user typed.
QString CVX81KX_UPGRADEDlg::PortPath(const QString& shownName) const {
  const std::string text = shownName.trimmed().toStdString();
  if (services_.simulation) {
    if (std::string path = services_.simulation->Resolve(text); !path.empty()) return QString::fromStdString(path);
  }
  const auto& names = portList_.PortNames();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == text && !portList_.Ports()[i].DevicePath.empty())
      return QString::fromStdString(portList_.Ports()[i].DevicePath);
  }
  return QString::fromStdString(text);
}

std::optional<IspJob> CVX81KX_UPGRADEDlg::MakeJob() {
  workbench_.SetLoaderFolder(LoaderDir());
  workbench_.SetPort(PortToOpen().toStdString());
  workbench_.SetUpgradeBaudIndex(state_.UpgradeBaudIndex);
  workbench_.SetCalibrateRc(state_.CalibrateRc != 0);
  JobOrError<IspJob> made = workbench_.MakeIspJob();
  if (!made.job) services_.notifier->ShowMessage(made.error);
  return std::move(made.job);
}

void CVX81KX_UPGRADEDlg::FlushModeLines() {
  if (!modeLinesPending_) return;
  const WorkMode mode = *modeLinesPending_;
  modeLinesPending_.reset();
  ShowModeLines(mode);
}

void CVX81KX_UPGRADEDlg::ProgramClicked() {
  if (link_.PortOpen()) {
    link_.CloseSerialLink();
    Log(NR_TRANSLATE_NOOP("nrflash", "-->串口关闭!"), LogColour::Red);
  } else if (link_.TakePortFault()) {
    return;  // the click only clears a fault left by the last link
  }
  if (ispPanel_->ContinuousBox().isChecked()) {
    if (!StartRunSerials()) return;
    StartContinuousRun();
  } else {
    StartProgram();
  }
}

bool CVX81KX_UPGRADEDlg::StartProgram() {
  if (!state_.HasFile()) {
    services_.notifier->ShowMessage(NR_TRANSLATE_NOOP("nrflash", "请先选择文件"));
    return false;
  }
  // The operation works on the image its own start loads; a file that can
  // no longer be loaded starts nothing.
  if (!ReloadSelectedFile()) return false;
  std::optional<IspJob> job = MakeJob();
  if (!job) return false;
  Engine().StartIspProgram(std::move(*job));
  return true;
}

void CVX81KX_UPGRADEDlg::VerifyClicked() {
  if (!state_.HasFile()) {
    services_.notifier->ShowMessage(NR_TRANSLATE_NOOP("nrflash", "请先选择要校验的程序文件"));
    return;
  }
  // The checksum sent is the one of the file as it is now, not of whatever
  // was loaded last: a file that cannot be loaded starts nothing.
  if (!ReloadSelectedFile()) return;
  std::optional<IspJob> job = MakeJob();
  if (!job) return;
  Engine().StartIspVerify(std::move(*job));
}

void CVX81KX_UPGRADEDlg::CancelClicked() { Engine().CancelIspOperation(); }

}  // namespace nrflash
