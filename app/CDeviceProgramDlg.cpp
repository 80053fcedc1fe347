// SPDX-License-Identifier: MIT
#include "app/CDeviceProgramDlg.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QRegularExpressionValidator>

#include "app/DialogUnits.h"
#include "app/Accessibility.h"
#include "app/PanelTitle.h"
#include "controls/ResourceIcon.h"

namespace nrflash {
namespace {

CButtonST* IconButton(const QString& text, int icon, QWidget* parent) {
  auto* b = new CButtonST(text, parent);
  b->SetButtonIcon(ResourceIcon(icon));
  b->SetFlat(false);
  b->setAutoDefault(false);
  return b;
}

bool IsEnter(QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<QKeyEvent*>(event)->key();
  return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

CDeviceProgramDlg::CDeviceProgramDlg(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("programmerPanel"));
  const DialogUnits du = DialogUnits::ForTemplate(*this, 8);

  titleRect_ = du.Rect(2, 1, 83, 18);
  title_ = MakePanelTitle(tr("烧录器软件下载"), titleRect_, this);

  auto* modelGroup = new QGroupBox(tr("芯片型号"), this);
  modelGroup->setGeometry(du.Rect(5, 23, 76, 26));
  model_ = new QLabel(QStringLiteral("NR7QKM1003"), this);
  model_->setGeometry(du.Rect(11, 34, 67, 13));
  model_->setAlignment(Qt::AlignCenter);
  model_->setAccessibleDescription(tr("芯片型号"));

  auto* operationGroup = new QGroupBox(tr("操作"), this);
  operationGroup->setGeometry(du.Rect(4, 56, 74, 117));
  download_ = IconButton(tr("下载(&D)"), 175, this);
  download_->setGeometry(du.Rect(11, 82, 58, 19));
  cancel_ = IconButton(tr("取消(&C)"), 144, this);
  cancel_->setGeometry(du.Rect(11, 112, 58, 19));
  connect(download_, &QPushButton::clicked, this, &CDeviceProgramDlg::downloadClicked);
  connect(cancel_, &QPushButton::clicked, this, &CDeviceProgramDlg::cancelClicked);

  limitBox_ = new QCheckBox(tr("烧录数量限制(&L)"), this);
  limitBox_->setGeometry(du.Rect(13, 140, 64, 10));
  limitEdit_ = new QLineEdit(this);
  limitEdit_->setGeometry(du.Rect(13, 155, 56, 15));
  limitEdit_->setMaxLength(kLimitDigits);
  limitEdit_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,8}")), limitEdit_));
  NameControl(*download_, tr("下载"), tr("把程序和芯片型号存入烧录器"));
  NameControl(*cancel_, tr("取消"), tr("停止向烧录器下载"));
  NameControl(*limitBox_, tr("烧录数量限制"), tr("限制烧录器可烧录的芯片数"));
  NameControl(*limitEdit_, tr("烧录数量"), tr("最多八位数字"));
  // Whatever ticks the box (a click, the keyboard, a screen reader's
  // Toggle action) opens the edit.
  connect(limitBox_, &QCheckBox::toggled, this, &CDeviceProgramDlg::LimitBoxToggled);
  connect(limitEdit_, &QLineEdit::textChanged, this, [this] {
    emit burnLimitChanged(limitBox_->isChecked(), limitBox_->isChecked() ? EditLimit() : 0);
  });

  // Enter in the edit must not reach a button.
  limitEdit_->installEventFilter(this);
  limitBox_->installEventFilter(this);
  ShowDownloading(false);
  ResetLimitControls();
}

std::uint32_t CDeviceProgramDlg::EditLimit() const {
  // At most eight digits, so it always fits.
  return limitEdit_->text().isEmpty() ? 0 : limitEdit_->text().toUInt();
}

void CDeviceProgramDlg::ShowDownloading(bool downloading) {
  download_->setEnabled(!downloading);
  cancel_->setEnabled(downloading);
}

void CDeviceProgramDlg::ResetLimitControls() {
  limitBox_->setEnabled(true);
  limitBox_->setChecked(false);
  limitEdit_->clear();
  limitEdit_->setEnabled(false);
}

void CDeviceProgramDlg::ResetForModeEntry(bool downloading) {
  ShowDownloading(downloading);
  ResetLimitControls();
  emit burnLimitChanged(false, 0);
}

// Ticked: the edit opens and its number is the limit. Cleared: the edit is
// emptied and closed, and there is no limit. The download buttons keep the
// download's state either way.
void CDeviceProgramDlg::LimitBoxToggled(bool ticked) {
  if (!ticked) limitEdit_->clear();
  limitEdit_->setEnabled(ticked);
  emit burnLimitChanged(ticked, ticked ? EditLimit() : 0);
}

// The title band reaches 85 units across, the very edge of the place the
// window gives the panel; where the fonts' units differ a little from the
// template's, it is cut at the panel's edge rather than leave it.
void CDeviceProgramDlg::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  title_->setGeometry(titleRect_.intersected(rect()));
}

void CDeviceProgramDlg::keyPressEvent(QKeyEvent* event) {
  if (IsEnter(event)) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool CDeviceProgramDlg::eventFilter(QObject* watched, QEvent* event) {
  if (IsEnter(event)) return true;
  return QWidget::eventFilter(watched, event);
}

}  // namespace nrflash
