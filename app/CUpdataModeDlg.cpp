// SPDX-License-Identifier: MIT
#include "app/CUpdataModeDlg.h"

#include <QGroupBox>
#include <QKeyEvent>

#include "app/DialogUnits.h"
#include "app/Accessibility.h"
#include "app/PanelTitle.h"
#include "controls/ResourceIcon.h"

namespace nrflash {
namespace {

// Lays out the ISP panel and turns its clicks and baud row changes into signals for its owner. The
// owner answers through ShowBusyControls and ShowIdleControls, a mirrored pair that locks and
// frees the same five controls. ShowNextSerial works apart from them and drives only the serial
// number line. As nothing here tracks whether an operation runs, the owner has to call the pair at
// its start and end.
CButtonST* IconButton(const QString& text, int icon, QWidget* parent) {
  auto* b = new CButtonST(text, parent);
  b->SetButtonIcon(ResourceIcon(icon));
  b->SetFlat(false);
  // Keeps Enter from pressing the button should the panel sit in a dialog.
  b->setAutoDefault(false);
  return b;
}

}  // namespace

CUpdataModeDlg::CUpdataModeDlg(QWidget* parent) : QWidget(parent) {
  // The panel's template is drawn in an 8-point font, smaller than the
  // window's; its units are that font's.
  const DialogUnits du = DialogUnits::ForTemplate(*this, 8);

  title_ = MakePanelTitle(tr("ISP 软件下载"), du.Rect(6, 1, 75, 19), this);

  auto* modelGroup = new QGroupBox(tr("芯片型号"), this);
  modelGroup->setGeometry(du.Rect(5, 23, 76, 26));
  model_ = new QLabel(QStringLiteral("NR7QKM1003"), this);
  model_->setGeometry(du.Rect(11, 34, 67, 13));
  model_->setAlignment(Qt::AlignCenter);
  // Only a description is set: the label's own text serves as its name, so a screen reader follows
  // when the text is replaced by another model.
  model_->setAccessibleDescription(tr("芯片型号"));

  auto* serialGroup = new QGroupBox(tr("串口设置"), this);
  serialGroup->setGeometry(du.Rect(5, 50, 76, 43));
  auto* portLabel = new QLabel(tr("端口"), this);
  portLabel->setGeometry(du.Rect(13, 63, 18, 10));
  ports_ = new PortComboBox(this);
  ports_->setGeometry(du.Rect(33, 60, 44, 12));
  LabelControl(*portLabel, *ports_, tr("串口设备，可输入路径"));
  auto* baudLabel = new QLabel(tr("波特率"), this);
  baudLabel->setGeometry(du.Rect(8, 79, 25, 10));
  bauds_ = new QComboBox(this);
  bauds_->setGeometry(du.Rect(33, 76, 44, 12));
  bauds_->addItems({QStringLiteral("AUTO"), QStringLiteral("1200"), QStringLiteral("2400"), QStringLiteral("4800"),
                    QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400"), QStringLiteral("57600"),
                    QStringLiteral("115200")});
  bauds_->setCurrentIndex(0);
  LabelControl(*baudLabel, *bauds_, tr("编程时的波特率，AUTO 为自动"));
  // Connected only after the list is filled, because adding the first entry moves the index from
  // -1 to 0 and would be reported as a change. Later changes made by code are reported like the
  // user's: selecting "19200" emits 5.
  connect(bauds_, &QComboBox::currentIndexChanged, this, &CUpdataModeDlg::upgradeBaudIndexChanged);

  auto* operationGroup = new QGroupBox(tr("操作"), this);
  operationGroup->setGeometry(du.Rect(5, 100, 75, 88));
  program_ = IconButton(tr("编程(&P)"), 141, this);
  program_->setGeometry(du.Rect(15, 114, 59, 17));
  verify_ = IconButton(tr("校验(&V)"), 140, this);
  verify_->setGeometry(du.Rect(15, 138, 59, 17));
  cancel_ = IconButton(tr("取消(&C)"), 144, this);
  cancel_->setGeometry(du.Rect(15, 163, 59, 17));
  connect(program_, &QPushButton::clicked, this, &CUpdataModeDlg::programClicked);
  connect(verify_, &QPushButton::clicked, this, &CUpdataModeDlg::verifyClicked);
  connect(cancel_, &QPushButton::clicked, this, &CUpdataModeDlg::cancelClicked);
  continuous_ = new QCheckBox(tr("连续编程(&N)"), this);
  continuous_->setGeometry(du.Rect(15, 192, 62, 12));
  NameControl(*program_, tr("编程"), tr("把装载的程序写入目标芯片"));
  NameControl(*verify_, tr("校验"), tr("比较目标芯片与装载的程序"));
  NameControl(*cancel_, tr("取消"), tr("停止正在进行的操作"));
  NameControl(*continuous_, tr("连续编程"), tr("一片编完立即等待下一片"));
  nextSerial_ = new QLabel(this);
  nextSerial_->setGeometry(du.Rect(15, 205, 70, 10));
  // An explicit hide survives the panel itself being hidden and shown, so the line stays away
  // until ShowNextSerial gets a number.
  nextSerial_->hide();

  // Enter in the lists must not reach a button.
  ports_->installEventFilter(this);
  bauds_->installEventFilter(this);
  // Needs the buttons and both lists to exist, so it closes the constructor.
  ShowIdleControls();
}

// The number is taken as text, so leading zeros survive: "0042" gives "下一个序列号：0042". An empty
// string clears the line as well as hiding it, leaving no old number behind.
void CUpdataModeDlg::ShowNextSerial(const QString& number) {
  nextSerial_->setText(number.isEmpty() ? QString() : tr("下一个序列号：%1").arg(number));
  // Reads the text back, so it must follow setText or the previous number would be spoken.
  nextSerial_->setAccessibleName(nextSerial_->text());
  nextSerial_->setVisible(!number.isEmpty());
}

// Cancel is the one control that opens here. Port and baud rate are locked so that they cannot
// change under a running operation.
void CUpdataModeDlg::ShowBusyControls() {
  program_->setEnabled(false);
  verify_->setEnabled(false);
  cancel_->setEnabled(true);
  ports_->setEnabled(false);
  bauds_->setEnabled(false);
}

// Must undo each switch made by ShowBusyControls; a control added to one belongs in the other too,
// or it stays locked after the first operation.
void CUpdataModeDlg::ShowIdleControls() {
  program_->setEnabled(true);
  verify_->setEnabled(true);
  cancel_->setEnabled(false);
  ports_->setEnabled(true);
  bauds_->setEnabled(true);
}

// Catches Enter from children that do not use it, such as the check box, from both the main key
// and the keypad; other keys take Qt's usual path.
void CUpdataModeDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool CUpdataModeDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Only the press is dropped; the release passes through.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace nrflash
