// SPDX-License-Identifier: MIT
// The programmer panel: model label, the download and cancel buttons, and
// the burn-count limit (a check box and an edit of at most eight digits).
// It keeps no protocol state: the buttons are forwarded to the window,
// which runs the download, and the limit is reported as it changes.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <cstdint>

#include "controls/CButtonST.h"

namespace nrflash {

class CDeviceProgramDlg : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kLimitDigits = 8;

  explicit CDeviceProgramDlg(QWidget* parent = nullptr);

  QLabel& TitleLabel() { return *title_; }
  QLabel& ModelLabel() { return *model_; }
  CButtonST& DownloadButton() { return *download_; }
  CButtonST& CancelButton() { return *cancel_; }
  QCheckBox& LimitBox() { return *limitBox_; }
  QLineEdit& LimitEdit() { return *limitEdit_; }

  // The buttons while a download runs (download off, cancel on), and when
  // none does.
  void ShowDownloading(bool downloading);
  // Entering programmer mode: the limit off and empty; the buttons as the
  // download's state has them.
  void ResetForModeEntry(bool downloading);

 signals:
  void downloadClicked();
  void cancelClicked();
  // BurnLimitEnabled and BurnLimit as the user set them.
  void burnLimitChanged(bool enabled, std::uint32_t limit);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void LimitBoxToggled(bool ticked);
  void ResetLimitControls();
  std::uint32_t EditLimit() const;

  QLabel* title_;
  QLabel* model_;
  CButtonST* download_;
  CButtonST* cancel_;
  QCheckBox* limitBox_;
  QLineEdit* limitEdit_;
  QRect titleRect_;
};

}  // namespace nrflash
