// SPDX-License-Identifier: MIT
// The ISP panel: model label, port and baud lists, and the program, verify
// and cancel buttons. It keeps no protocol state: its buttons are forwarded
// to the window, which runs the operations.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QWidget>

#include "app/PortComboBox.h"
#include "controls/CButtonST.h"

namespace nrflash {

class CUpdataModeDlg : public QWidget {
  Q_OBJECT

 public:
  explicit CUpdataModeDlg(QWidget* parent = nullptr);

  QLabel& TitleLabel() { return *title_; }
  QLabel& ModelLabel() { return *model_; }
  PortComboBox& PortList() { return *ports_; }
  QComboBox& BaudList() { return *bauds_; }
  CButtonST& ProgramButton() { return *program_; }
  CButtonST& VerifyButton() { return *verify_; }
  CButtonST& CancelButton() { return *cancel_; }
  // "连续编程": a finished program starts the next handshake at once. It
  // stays usable while an operation runs, so a run can be ended after the
  // chip under way.
  QCheckBox& ContinuousBox() { return *continuous_; }
  // "下一个序列号：N" under the box while a run gives serial numbers; empty hides it.
  void ShowNextSerial(const QString& number);
  QLabel& NextSerialLabel() { return *nextSerial_; }

  // Operation controls while an ISP operation runs, and when none does.
  void ShowBusyControls();
  void ShowIdleControls();

 signals:
  void programClicked();
  void verifyClicked();
  void cancelClicked();
  // Row of the baud list: 0 "AUTO", 1 "1200" ... 8 "115200".
  void upgradeBaudIndexChanged(int index);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* title_;
  QLabel* model_;
  PortComboBox* ports_;
  QComboBox* bauds_;
  CButtonST* program_;
  CButtonST* verify_;
  CButtonST* cancel_;
  QCheckBox* continuous_;
  QLabel* nextSerial_;
};

}  // namespace nrflash
