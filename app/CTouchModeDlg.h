// SPDX-License-Identifier: MIT
// The touch panel: port list, the fixed 115200 baud list, and the connect /
// disconnect, run, stop and save buttons. It keeps no protocol state: its
// buttons are forwarded to the window, which runs the touch link, and the
// link tells it which state to show.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "app/PortComboBox.h"
#include "touch/TouchHost.h"

namespace nrflash {

class CTouchModeDlg : public QWidget {
  Q_OBJECT

 public:
  explicit CTouchModeDlg(QWidget* parent = nullptr);

  QLabel& TitleLabel() { return *title_; }
  PortComboBox& PortList() { return *ports_; }
  QComboBox& BaudList() { return *bauds_; }
  QPushButton& ConnectButton() { return *connect_; }
  QPushButton& RunButton() { return *run_; }
  QPushButton& StopButton() { return *stop_; }
  QPushButton& SaveButton() { return *save_; }
  QPushButton& CancelButton() { return *cancel_; }

  void ShowState(TouchPanelState state);

 signals:
  void connectClicked();
  void runClicked();
  void stopClicked();
  void saveClicked();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetConnectText(const QString& text, const QString& name);

  QLabel* title_;
  PortComboBox* ports_;
  QComboBox* bauds_;
  QPushButton* connect_;
  QPushButton* run_;
  QPushButton* stop_;
  QPushButton* save_;
  QPushButton* cancel_;
};

}  // namespace nrflash
