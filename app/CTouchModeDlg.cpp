// SPDX-License-Identifier: MIT
#include "app/CTouchModeDlg.h"

#include <QGroupBox>
#include <QKeyEvent>

#include "app/DialogUnits.h"
#include "app/Accessibility.h"
#include "app/PanelTitle.h"

namespace nrflash {
namespace {

// Lays out the touch panel, sends its button clicks on as signals and shows whichever link state
// it is handed. The constructor builds the controls once and ends in the Idle state. From then on
// ShowState alone switches the buttons and the port list, partly by building on the state shown
// before. Enter is stopped twice: eventFilter drops it at the two lists, and keyPressEvent absorbs
// what other children leave unhandled.
QPushButton* Button(const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  // In a dialog, Enter presses an auto-default button; with this off it cannot start or stop the
  // link.
  b->setAutoDefault(false);
  return b;
}

}  // namespace

CTouchModeDlg::CTouchModeDlg(QWidget* parent) : QWidget(parent) {
  const DialogUnits du = DialogUnits::ForTemplate(*this, 8);  // "MS Shell Dlg" 8

  title_ = MakePanelTitle(tr("触摸开发调试"), du.Rect(2, 1, 80, 23), this);

  // The group boxes are siblings of the controls they frame, so all rectangles count from the
  // panel's corner. Later siblings lie on top: a group made after its controls would cover them
  // and take their clicks.
  auto* serialGroup = new QGroupBox(tr("串口设置"), this);
  serialGroup->setGeometry(du.Rect(2, 26, 80, 45));
  auto* portLabel = new QLabel(tr("端口"), this);
  portLabel->setGeometry(du.Rect(9, 38, 16, 10));
  ports_ = new PortComboBox(this);
  // The lists are a little wider than the template's 44 units, so "115200"
  // and a port name fit beside the arrow in this style.
  ports_->setGeometry(du.Rect(28, 37, 51, 12));
  auto* baudLabel = new QLabel(tr("波特率"), this);
  baudLabel->setGeometry(du.Rect(2, 53, 24, 10));
  baudLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  bauds_ = new QComboBox(this);
  bauds_->setGeometry(du.Rect(28, 52, 51, 12));
  bauds_->addItems({QStringLiteral("AUTO"), QStringLiteral("1200"), QStringLiteral("2400"), QStringLiteral("4800"),
                    QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400"), QStringLiteral("57600"),
                    QStringLiteral("115200")});
  bauds_->setCurrentIndex(8);  // the board talks at 115200 once the target is connected
  // ShowState does not touch this list, so it stays disabled on its row in every state. Adding or
  // removing an entry before "115200" means changing the index 8 as well.
  bauds_->setEnabled(false);
  LabelControl(*portLabel, *ports_, tr("触摸调试板的串口，可输入路径"));
  LabelControl(*baudLabel, *bauds_, tr("调试板与目标芯片通信的波特率"));

  auto* operationGroup = new QGroupBox(tr("操作"), this);
  operationGroup->setGeometry(du.Rect(2, 73, 80, 83));
  connect_ = Button(tr("连接(&O)"), this);
  connect_->setGeometry(du.Rect(17, 83, 56, 16));
  run_ = Button(tr("运行(&R)"), this);
  run_->setGeometry(du.Rect(17, 102, 56, 16));
  stop_ = Button(tr("停止(&T)"), this);
  stop_->setGeometry(du.Rect(17, 119, 56, 16));
  save_ = Button(tr("保存(&S)"), this);
  save_->setGeometry(du.Rect(17, 137, 56, 16));
  cancel_ = Button(tr("取消"), this);  // part of the panel, never shown
  cancel_->setGeometry(du.Rect(17, 155, 56, 16));
  cancel_->hide();
  // The connect button is absent here because its name changes with its text; SetConnectText sets
  // both.
  NameControl(*run_, tr("运行"), tr("继续刷新通道数据"));
  NameControl(*stop_, tr("停止"), tr("冻结通道表"));
  NameControl(*save_, tr("保存"), tr("把门限值导出为 Touchconfig.TXT"));
  connect(connect_, &QPushButton::clicked, this, &CTouchModeDlg::connectClicked);
  connect(run_, &QPushButton::clicked, this, &CTouchModeDlg::runClicked);
  connect(stop_, &QPushButton::clicked, this, &CTouchModeDlg::stopClicked);
  connect(save_, &QPushButton::clicked, this, &CTouchModeDlg::saveClicked);

  // Enter in the lists must not reach a button.
  ports_->installEventFilter(this);
  bauds_->installEventFilter(this);
  // Comes last because it uses the buttons and the port list, whose pointers are unset until
  // created above.
  ShowState(TouchPanelState::Idle);
}

// Stopped and Resumed set only part of the panel and count on Running having come first. For
// example, Running writes "断开连接" and disables the button; Stopped then enables it with that text
// still on it, so the user stops first and disconnects second.
void CTouchModeDlg::ShowState(TouchPanelState state) {
  switch (state) {
    case TouchPanelState::Idle:
    case TouchPanelState::OpenFailed:
      // A failed open differs from Idle only in the button's wording. The port list stays open, so
      // another port can be chosen and tried.
      SetConnectText(state == TouchPanelState::Idle ? tr("连接(&O)") : tr("连接失败(&O)"),
                     state == TouchPanelState::Idle ? tr("连接") : tr("连接失败"));
      connect_->setEnabled(true);
      run_->setEnabled(false);
      stop_->setEnabled(false);
      save_->setEnabled(false);
      ports_->setEnabled(true);
      break;
    case TouchPanelState::Running:
      SetConnectText(tr("断开连接(&O)"), tr("断开连接"));
      connect_->setEnabled(false);
      run_->setEnabled(false);
      stop_->setEnabled(true);
      save_->setEnabled(true);
      ports_->setEnabled(false);
      break;
    case TouchPanelState::Stopped:
      // The port list is not mentioned, so it keeps the disabled state Running gave it.
      connect_->setEnabled(true);
      run_->setEnabled(true);
      stop_->setEnabled(false);
      save_->setEnabled(true);
      break;
    case TouchPanelState::Resumed:
      // The same switches as Running, without the text, which has not changed since.
      connect_->setEnabled(false);
      run_->setEnabled(false);
      stop_->setEnabled(true);
      save_->setEnabled(true);
      ports_->setEnabled(false);
      break;
  }
}

// The button's text carries its mnemonic; its accessible name is the plain
// text a screen reader speaks.
void CTouchModeDlg::SetConnectText(const QString& text, const QString& name) {
  // Qt takes the shortcut anew from each text, so every wording passed here carries &O to keep
  // Alt+O working.
  connect_->setText(text);
  NameControl(*connect_, name, tr("连接或断开触摸调试板"));
}

void CTouchModeDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Accepting the event ends its journey; ignored, it would travel on to the parent widgets.
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Runs before the list sees the key, and returning true drops it. The open popup is a widget of
// its own without this filter, so Enter still picks an entry there.
bool CTouchModeDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace nrflash
