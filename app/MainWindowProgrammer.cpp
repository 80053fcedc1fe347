// SPDX-License-Identifier: MIT
// The main window's side of the programmer panel: the download and cancel
// buttons run through the programmer engine, the burn-count limit, and the
// panel's reset when programmer mode is entered.
#include "app/CVX81KX_UPGRADEDlg.h"
#include "programmer/HidapiBackend.h"

namespace nrflash {

void CVX81KX_UPGRADEDlg::ConnectProgrammer() {
  ProgrammerBackend* backend = services_.programmer;
  if (backend == nullptr) {
    ownProgrammer_ = std::make_unique<HidapiBackend>();
    backend = ownProgrammer_.get();
  }
  programmerHost_ =
      std::make_unique<QtProgrammerHost>(backend, *log_, *services_.notifier, services_.programmerSettings);
  QtProgrammerHost* host = programmerHost_.get();
  connect(host, &QtProgrammerHost::downloadingChanged, programmerPanel_, &CDeviceProgramDlg::ShowDownloading);
  connect(host, &QtProgrammerHost::progressRangeChanged, progress_, &QProgressBar::setRange);
  connect(host, &QtProgrammerHost::progressChanged, progress_, &QProgressBar::setValue);
  connect(host, &QtProgrammerHost::logCleared, log_, &CRichEditCtrlEx::ClearLog);

  connect(programmerPanel_, &CDeviceProgramDlg::downloadClicked, this, &CVX81KX_UPGRADEDlg::DownloadClicked);
  connect(programmerPanel_, &CDeviceProgramDlg::cancelClicked, this, &CVX81KX_UPGRADEDlg::ProgrammerCancelClicked);
  connect(programmerPanel_, &CDeviceProgramDlg::burnLimitChanged, this, [this](bool enabled, std::uint32_t limit) {
    state_.BurnLimitEnabled = enabled;
    state_.BurnLimit = limit;
  });
}

void CVX81KX_UPGRADEDlg::EnterProgrammerMode() {
  state_.BurnLimitEnabled = false;
  state_.BurnLimit = 0;
  // A download left running in another mode keeps its buttons: a second
  // download must not start over it.
  programmerPanel_->ResetForModeEntry(programmerHost_->engine().Downloading());
}

void CVX81KX_UPGRADEDlg::DownloadClicked() {
  if (programmerHost_->engine().Downloading()) return;
  if (!state_.HasFile()) {
    services_.notifier->ShowMessage(NR_TRANSLATE_NOOP("nrflash", "请先选择文件"));
    return;
  }
  if (state_.BurnLimitEnabled && state_.BurnLimit == 0) {
    services_.notifier->ShowMessage(NR_TRANSLATE_NOOP("nrflash", "请设置烧录最大次数"));
    return;
  }
  // Every download loads the selected file again, as 编程 does, for the
  // model chosen now: an image loaded under another model has that model's
  // length. A file that no longer loads starts nothing.
  if (!ReloadSelectedFile()) return;
  programmerHost_->engine().StartProgrammerDownload(workbench_.MakeProgrammerJob(
      state_.BurnLimitEnabled ? std::optional<std::uint32_t>(state_.BurnLimit) : std::nullopt));
}

void CVX81KX_UPGRADEDlg::ProgrammerCancelClicked() { programmerHost_->engine().CancelProgrammerDownload(); }

}  // namespace nrflash
