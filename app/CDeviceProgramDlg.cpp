#include "app/CDeviceProgramDlg.h"

#include <QGroupBox>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <algorithm>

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

// The template is 86 dialog units wide; its units are those of a smaller
// font than the window's, so it fills the width the window gives it.
constexpr double kTemplateWidth = 86.0;

bool IsEnter(QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<QKeyEvent*>(event)->key();
  return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

CDeviceProgramDlg::CDeviceProgramDlg(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("programmerPanel"));

  // Yellow on blue, Arial 16 px semi-bold: the panels' title style.
  title_ = new QLabel(QStringLiteral("烧录器软件下载"), this);
  Place(title_, 2, 1, 83, 18);
  title_->setAlignment(Qt::AlignCenter);
  title_->setAutoFillBackground(true);
  QPalette titlePalette = title_->palette();
  titlePalette.setColor(QPalette::Window, QColor(125, 125, 255));
  titlePalette.setColor(QPalette::WindowText, QColor(255, 255, 0));
  title_->setPalette(titlePalette);
  QFont titleFont(QStringLiteral("Arial"));
  titleFont.setPixelSize(16);
  titleFont.setWeight(QFont::DemiBold);
  title_->setFont(titleFont);

  auto* modelGroup = new QGroupBox(QStringLiteral("芯片型号"), this);
  Place(modelGroup, 5, 23, 76, 26);
  model_ = new QLabel(QStringLiteral("NR7QKM1003"), this);
  Place(model_, 11, 34, 67, 13);
  model_->setAlignment(Qt::AlignCenter);

  auto* operationGroup = new QGroupBox(QStringLiteral("操作"), this);
  Place(operationGroup, 4, 56, 74, 117);
  download_ = IconButton(QStringLiteral("下载"), 175, this);
  Place(download_, 11, 82, 58, 19);
  cancel_ = IconButton(QStringLiteral("取消"), 144, this);
  Place(cancel_, 11, 112, 58, 19);
  connect(download_, &QPushButton::clicked, this, &CDeviceProgramDlg::downloadClicked);
  connect(cancel_, &QPushButton::clicked, this, &CDeviceProgramDlg::cancelClicked);

  limitBox_ = new QCheckBox(QStringLiteral("烧录数量限制"), this);
  Place(limitBox_, 13, 140, 64, 10);
  limitEdit_ = new QLineEdit(this);
  Place(limitEdit_, 13, 155, 56, 15);
  limitEdit_->setMaxLength(kLimitDigits);
  limitEdit_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,8}")), limitEdit_));
  connect(limitBox_, &QCheckBox::clicked, this, &CDeviceProgramDlg::LimitBoxClicked);
  connect(limitEdit_, &QLineEdit::textChanged, this, [this] {
    emit burnLimitChanged(limitBox_->isChecked(), limitBox_->isChecked() ? EditLimit() : 0);
  });

  // Enter in the edit must not reach a button.
  limitEdit_->installEventFilter(this);
  limitBox_->installEventFilter(this);
  ShowDownloading(false);
  ResetLimitControls();
  LayOut();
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
void CDeviceProgramDlg::LimitBoxClicked(bool ticked) {
  if (ticked) {
    limitEdit_->setEnabled(true);
    emit burnLimitChanged(true, EditLimit());
    return;
  }
  ResetLimitControls();
  emit burnLimitChanged(false, 0);
}

void CDeviceProgramDlg::Place(QWidget* w, int x, int y, int width, int height) {
  template_.push_back({w, QRect(x, y, width, height)});
}

void CDeviceProgramDlg::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOut();
}

// A dialog unit is a quarter of the font's average character width across
// and an eighth of its height down; the across unit is set by the width.
void CDeviceProgramDlg::LayOut() {
  const QFontMetricsF m(font());
  const double averageWidth =
      m.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0;
  const double sx = width() / kTemplateWidth;
  const double sy = sx * (m.height() / 8.0) / (averageWidth / 4.0);
  for (const auto& [w, r] : template_) {
    const int left = static_cast<int>(r.x() * sx), top = static_cast<int>(r.y() * sy);
    const int right = static_cast<int>((r.x() + r.width()) * sx), bottom = static_cast<int>((r.y() + r.height()) * sy);
    w->setGeometry(left, top, right - left, bottom - top);
  }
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
