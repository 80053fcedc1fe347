// SPDX-License-Identifier: MIT
// The main window's side of the touch panel: the port list, the touch link
// behind the panel's buttons, and the channel table's threshold edits.
#include "app/CVX81KX_UPGRADEDlg.h"
#include "app/TouchChannelTable.h"

namespace nrflash {

void CVX81KX_UPGRADEDlg::ConnectTouch() {
  touchCells_ = std::make_unique<ListTouchTable>(*touchTable_);
  touchHost_ = std::make_unique<QtTouchHost>(link_, *log_, *services_.notifier);
  touchTableSource_ = &Touch().State();
  // One refresh per poll: the answers to the poll before are all in. Behind
  // the graph page the table waits until it is shown again.
  connect(touchHost_.get(), &QtTouchHost::polled, this, [this] {
    if (touchTable_->isVisible()) RefreshTouchTable();
  });
  connect(touchTabs_, &QTabWidget::currentChanged, this, &CVX81KX_UPGRADEDlg::RefreshTouchTable);
  connect(touchHost_.get(), &QtTouchHost::panelStateChanged, this, &CVX81KX_UPGRADEDlg::RefreshTouchTable);
  // A connected target clears the table, also after a replay.
  connect(touchHost_.get(), &QtTouchHost::linkEvent, this, [this](TouchLinkEvent e) {
    if (e != TouchLinkEvent::Connected) return;
    touchTableSource_ = &Touch().State();
    RefreshTouchTable();
  });
  touchHost_->setOpener(services_.opener);
  touchHost_->setExportPath(services_.touchConfigPath);
  connect(touchHost_.get(), &QtTouchHost::panelStateChanged, touchPanel_, &CTouchModeDlg::ShowState);

  PortComboBox& ports = touchPanel_->PortList();
  portList_.InitialFill(ports);
  connect(&ports, &PortComboBox::aboutToDropDown, this, [this, &ports] { portList_.DropDown(ports); });
  connect(&ports, &QComboBox::activated, this, [this, &ports] {
    portList_.DropDown(ports);
    portList_.SelectionChange(ports);
  });
  connect(touchPanel_, &CTouchModeDlg::connectClicked, this, [this] {
    touchHost_->setPortName(PortPath(touchPanel_->PortList().currentText()));
    Touch().ConnectClicked();
  });
  connect(touchPanel_, &CTouchModeDlg::runClicked, this, [this] { Touch().RunClicked(); });
  connect(touchPanel_, &CTouchModeDlg::stopClicked, this, [this] { Touch().StopClicked(); });
  connect(touchPanel_, &CTouchModeDlg::saveClicked, this, [this] { Touch().ExportTouchConfig(); });

  // Thresholds are edited only while the board is polled.
  touchTable_->SetEditGate([this] { return Touch().TouchPolling(); });
  connect(touchTable_, &CListCtrlCl::editCommitted, this, &CVX81KX_UPGRADEDlg::TouchThresholdEdited);
}

void CVX81KX_UPGRADEDlg::ShowTouchStateOf(const TouchState& state) {
  touchTableSource_ = &state;
  RefreshTouchTable();
}

void CVX81KX_UPGRADEDlg::RefreshTouchTable() {
  if (touchTableSource_ != nullptr) touchRefresher_.Show(touchTableSource_->shown, *touchCells_);
}

void CVX81KX_UPGRADEDlg::TouchThresholdEdited(int row, int column, const QString& text) {
  if (!Touch().TouchPolling()) return;  // the table shows the text; nothing is sent
  if (const auto tp = TouchThresholdChannelAt(row, column)) Touch().WriteTouchThreshold(*tp, ThresholdFromText(text));
}

}  // namespace nrflash
