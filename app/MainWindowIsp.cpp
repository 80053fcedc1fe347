// The main window's side of the ISP panel: the port list, and the program,
// verify and cancel operations run through the ISP engine.
#include <QFile>

#include "app/CVX81KX_UPGRADEDlg.h"
#include "app/SimulatedPorts.h"
#include "isp/LoaderImage.h"

namespace nrflash {

void CVX81KX_UPGRADEDlg::ConnectIsp() {
  host_ = std::make_unique<QtIspHost>(link_, *log_, services_.isp);
  // While the touch link owns the port its bytes are not the ISP engine's.
  host_->setByteFilter([this] { return !touchHost_ || !touchHost_->TakesBytes(); });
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
  connect(host_.get(), &QtIspHost::imageReleased, this, [this] { state_.image.reset(); });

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

IspJob CVX81KX_UPGRADEDlg::MakeJob() const {
  const ChipModel& model = *FindChipByCode(state_.SelectedChipCode);
  IspJob job;
  job.image = state_.image;
  job.ImageChecksum = state_.ImageChecksum;
  job.modelWord = model.IspModelWord;
  job.loader = LoaderImage(ChipSeriesOf(model.code));
  job.UpgradeBaudIndex = state_.UpgradeBaudIndex;
  job.CalibrateRc = state_.CalibrateRc != 0;
  return job;
}

void CVX81KX_UPGRADEDlg::ProgramClicked() {
  if (link_.PortOpen()) {
    link_.CloseSerialLink();
    Log("-->串口关闭!", LogColour::Red);
  } else if (link_.TakePortFault()) {
    return;  // the click only clears a fault left by the last link
  }
  StartProgram();
}

void CVX81KX_UPGRADEDlg::StartProgram() {
  if (!state_.HasFile()) {
    services_.notifier->ShowMessage("请先选择文件");
    return;
  }
  // The operation works on the image its own start loads; a file that can
  // no longer be loaded starts nothing.
  const std::filesystem::path path(QFile::encodeName(QString::fromStdString(state_.FilePath)).toStdString());
  if (!ApplyLoad(nrflash::LoadImageFile(path, state_.FileIsHex, state_.SelectedChipCode, state_.mode))) return;
  host_->setPortName(PortToOpen());
  Engine().StartIspProgram(MakeJob());
}

void CVX81KX_UPGRADEDlg::VerifyClicked() {
  if (!state_.HasFile()) {
    services_.notifier->ShowMessage("请先选择要校验的程序文件");
    return;
  }
  host_->setPortName(PortToOpen());
  Engine().StartIspVerify(MakeJob());
}

void CVX81KX_UPGRADEDlg::CancelClicked() { Engine().CancelIspOperation(); }

}  // namespace nrflash
