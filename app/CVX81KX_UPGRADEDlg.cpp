// SPDX-License-Identifier: MIT
#include "app/CVX81KX_UPGRADEDlg.h"

#include <QMenuBar>
#include <algorithm>
#include <QStackedWidget>

#include "app/Accessibility.h"
#include "app/DialogUnits.h"
#include "app/Language.h"
#include "app/SimulatedPorts.h"
#include "app/TouchChannelTable.h"
#include "controls/ResourceIcon.h"
#include "devices/UdevMonitor.h"
#include "serial/QtPortEnumerator.h"

namespace nrflash {

Text WindowTitle() {
  return Text::Format(NR_TRANSLATE_NOOP("nrflash", "nrflash NR7QKM 下载工具 V%1"), {Text::Value(NRFLASH_VERSION)});
}
namespace {

Notifier& NotifierOf(const WindowServices& s, std::unique_ptr<Notifier>& own, QWidget* window) {
  if (s.notifier) return *s.notifier;
  own = std::make_unique<MessageBoxNotifier>(window, s.textLookup);
  return *own;
}

PortEnumerator EnumeratorOf(const WindowServices& s) {
  PortEnumerator base = s.enumerate ? s.enumerate : PortEnumerator(EnumerateSerialPorts);
  SimulatedPorts* sim = s.simulation;
  if (!sim) return base;
  return [base, sim] {
    PortEnumeration e = base();
    for (SSerInfo& p : sim->Ports()) e.ports.push_back(std::move(p));
    return e;
  };
}

}  // namespace

CVX81KX_UPGRADEDlg::CVX81KX_UPGRADEDlg(WindowServices services, QWidget* parent)
    : QMainWindow(parent),
      services_(std::move(services)),
      link_(NotifierOf(services_, ownNotifier_, this)),
      portList_(EnumeratorOf(services_)) {
  if (!services_.notifier) services_.notifier = ownNotifier_.get();
  if (!services_.files) {
    ownFiles_ = std::make_unique<DialogFileChooser>(this);
    services_.files = ownFiles_.get();
  }
  if (!services_.clipboard) {
    ownClipboard_ = std::make_unique<SystemClipboard>();
    services_.clipboard = ownClipboard_.get();
  }
  if (!services_.opener) {
    ownOpener_ = std::make_unique<SystemDesktopOpener>();
    services_.opener = ownOpener_.get();
  }
  if (!services_.settings) {
    ownSettings_ = std::make_unique<QSettings>(QStringLiteral("nrflash"), QStringLiteral("nrflash"));
    services_.settings = ownSettings_.get();
  }

  setWindowTitle(Shown(WindowTitle(), services_.textLookup));
  setWindowIcon(ResourceIcon(128));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setAcceptDrops(true);

  BuildMenu();
  BuildControls();
  ConnectIsp();
  ConnectContinuousProgram();
  ConnectProgrammer();
  ConnectTouch();
  HandLinkTo(state_.mode);
  ConnectTouchTuning();
  ConnectDevices();

  // Start-up: the default model, the ISP panel's lists, then ISP mode, which
  // clears the log and leaves its own line.
  state_.SelectedChipCode = kDefaultChipCode;
  portList_.InitialFill(ispPanel_->PortList());
  state_.UpgradeBaudIndex = 0;
  portList_.PortIndex = 0;
  state_.CalibrateRc = 1;
  ispPanel_->PortList().Select(0);
  ispPanel_->BaudList().setCurrentIndex(0);
  ShowIdleControls();
  log_->SetMode(CRichEditCtrlEx::ModeLog);
  log_->setReadOnly(true);
  Log(NR_TRANSLATE_NOOP("nrflash", "--> 欢迎使用Korvane科技下载工具！"));
  Log(NR_TRANSLATE_NOOP("nrflash", "--> ISP模式！ 此模式可下载程序到目标芯片，请连接串口线！"), LogColour::Red);
  SwitchWorkMode(WorkMode::Isp);
}

CVX81KX_UPGRADEDlg::~CVX81KX_UPGRADEDlg() = default;

void CVX81KX_UPGRADEDlg::BuildMenu() {
  QMenu* chips = menuBar()->addMenu(tr("芯片型号选择  "));
  modelMenu_ = chips->addMenu(QStringLiteral("NR7QKXXX"));
  for (const ChipModel& m : ChipCatalog()) {
    const QString name = QString::fromLatin1(m.DisplayName.data(), static_cast<qsizetype>(m.DisplayName.size()));
    QAction* a = modelMenu_->addAction(name);
    a->setCheckable(true);
    a->setData(m.command);
    const ChipCode code = m.code;
    connect(a, &QAction::triggered, this, [this, code, name] { SelectChipByCommand(code, name); });
    modelActions_.push_back({a, code});
  }
  // The check mark is worked out each time the menu opens.
  connect(modelMenu_, &QMenu::aboutToShow, this, [this] {
    for (auto& [action, code] : modelActions_) action->setChecked(code == state_.SelectedChipCode);
  });

  const std::pair<WorkMode, const char*> modes[] = {
      {WorkMode::Isp, QT_TR_NOOP("ISP软件下载  ")},
      {WorkMode::Programmer, QT_TR_NOOP("烧录器软件下载 ")},
      {WorkMode::TouchDebug, QT_TR_NOOP("触摸开发调试 ")}};
  for (auto [mode, text] : modes) {
    QAction* a = menuBar()->addAction(tr(text));
    connect(a, &QAction::triggered, this, [this, mode = mode] {
      if (state_.mode != mode) SwitchWorkMode(mode);
    });
    modeActions_[static_cast<int>(mode)] = a;
  }
  BuildLoaderMenu();
  connect(menuBar()->addAction(tr("序列号")), &QAction::triggered, this, &CVX81KX_UPGRADEDlg::EditSerialNumbers);
}

void CVX81KX_UPGRADEDlg::BuildControls() {
  auto* central = new QWidget(this);
  setCentralWidget(central);
  const DialogUnits du = DialogUnits::ForTemplate(*this, 9);

  fileLabel_ = new QLabel(tr("文件"), central);
  fileLabel_->setGeometry(du.Rect(5, 5, 20, 14));
  fileLabel_->setAlignment(Qt::AlignCenter);
  fileEdit_ = new QLineEdit(Shown(kNoFileSelected, services_.textLookup), central);
  fileEdit_->setGeometry(du.Rect(25, 5, 357, 14));
  fileEdit_->setReadOnly(true);
  LabelControl(*fileLabel_, *fileEdit_, tr("装载的程序文件"));
  browse_ = new CButtonST(QString(), central);
  browse_->SetButtonIcon(ResourceIcon(138));
  browse_->SetFlat(false);
  browse_->setAutoDefault(false);
  browse_->setToolTip(tr("浏览"));
  NameControl(*browse_, tr("浏览"), tr("选择要装载的 HEX 或 BIN 文件"));
  browse_->setGeometry(du.Rect(384, 5, 22, 15));
  connect(browse_, &QPushButton::clicked, this, &CVX81KX_UPGRADEDlg::Browse);

  pageTab_ = new QTabWidget(central);
  pageTab_->setTabPosition(QTabWidget::South);
  pageTab_->setGeometry(du.Rect(5, 21, 403, 207));
  writePage_ = new CWriteBuffDlg();
  pageTab_->addTab(writePage_, tr("写缓存区"));
  NameControl(*pageTab_, tr("写缓存区"));
  NameControl(writePage_->HexEdit(), tr("写缓存区"), tr("装载的程序，十六进制"));

  // The mode panels all sit in the mode area; the menu picks which shows.
  const QRect modeArea = du.Rect(408, 5, 76, 211);
  programmerPanel_ = new CDeviceProgramDlg(central);
  ispPanel_ = new CUpdataModeDlg(central);
  touchPanel_ = new CTouchModeDlg(central);
  for (QWidget* panel : {static_cast<QWidget*>(programmerPanel_), static_cast<QWidget*>(ispPanel_),
                         static_cast<QWidget*>(touchPanel_)})
    panel->setGeometry(modeArea);
  programmerPanel_->hide();
  touchPanel_->hide();

  // Touch mode: the channel table at its own size and the graph page, in
  // tabs whose bar sits below the table; shown only in touch mode.
  const QRect tableRect = du.Rect(5, 5, 402, 222);
  touchTabs_ = new QTabWidget(central);
  touchTabs_->setTabPosition(QTabWidget::South);
  touchTabs_->setDocumentMode(true);
  touchTabs_->setAccessibleName(tr("触摸调试页"));
  touchTable_ = new CListCtrlCl();
  InitTouchTable(*touchTable_);
  NameControl(*touchTable_, tr("通道表"), tr("各通道的当前值、基准值、差值和门限值；双击门限值可修改"));
  tuningPanel_ = new TouchTuningPanel();
  touchTabs_->addTab(touchTable_, tr("通道表"));
  touchTabs_->addTab(tuningPanel_, tr("曲线"));
  touchModeGrowth_ = touchTabs_->tabBar()->sizeHint().height();
  touchTabs_->setGeometry(QRect(tableRect.topLeft(), QSize(tableRect.width(), tableRect.height() + touchModeGrowth_)));
  // The pages get their size when the tabs are first shown; the table needs
  // its own before that.
  touchTable_->resize(tableRect.size());
  tuningPanel_->resize(tableRect.size());
  touchTabs_->hide();

  checksumLabel_ = new ClickableLabel(tr("校验码：00000000"), central);
  checksumLabel_->setGeometry(du.Rect(137, 219, 68, 9));
  checksumLabelWidth_ = checksumLabel_->width();
  FitChecksumLabel();
  checksumLabel_->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
  checksumLabel_->setCursor(Qt::PointingHandCursor);
  checksumLabel_->setToolTip(tr("单击复制校验码"));
  checksumLabel_->setAccessibleDescription(tr("单击复制校验码"));
  connect(checksumLabel_, &ClickableLabel::clicked, this, &CVX81KX_UPGRADEDlg::CopyChecksumToClipboard);
  sizeLabel_ = new QLabel(tr("文件大小："), central);  // kept up to date, never shown
  sizeLabel_->hide();

  log_ = new CRichEditCtrlEx(central);
  log_->SetTextLookup(services_.textLookup);
  log_->setGeometry(du.Rect(5, 229, 479, 58));
  NameControl(*log_, tr("日志"), tr("每一步操作的记录"));
  progress_ = new QProgressBar(central);
  progress_->setGeometry(du.Rect(5, 287, 479, 7));
  progress_->setRange(0, 100);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  NameControl(*progress_, tr("进度"), tr("当前操作的进度"));

  const QSize client = du.Rect(0, 0, 488, 307).size();
  logPos_ = log_->pos();
  progressPos_ = progress_->pos();
  clientSize_ = client;
  LayOutForMode(false);

  // Tab reads the window as a user does: the file row, the mode's panel,
  // the work area below the file row (hex view and checksum, or the touch
  // pages), then the log.
  ChainTabOrder({fileEdit_, browse_, ispPanel_, programmerPanel_, touchPanel_, pageTab_, checksumLabel_, touchTabs_, log_});
}

// Touch mode's tab bar sits below the table; the log, the progress bar and
// the window move down by its height, so the table keeps its size.
void CVX81KX_UPGRADEDlg::LayOutForMode(bool touch) {
  const int grow = touch ? touchModeGrowth_ : 0;
  log_->move(logPos_ + QPoint(0, grow));
  progress_->move(progressPos_ + QPoint(0, grow));
  const QSize client(clientSize_.width(), clientSize_.height() + grow);
  centralWidget()->setFixedSize(client);
  setFixedSize(client.width(), client.height() + menuBar()->sizeHint().height());
}

void CVX81KX_UPGRADEDlg::Log(const Text& message, LogColour colour) {
  log_->AppendLine(LogEntry{Logger::SystemLocalTime(), colour, message});
}

void CVX81KX_UPGRADEDlg::FitChecksumLabel() {
  checksumLabel_->resize(std::max(checksumLabelWidth_, checksumLabel_->sizeHint().width()), checksumLabel_->height());
}

void CVX81KX_UPGRADEDlg::SelectChipByCommand(ChipCode code, const QString& name) {
  const bool changed = code != state_.SelectedChipCode;
  state_.SelectedChipCode = code;
  ispPanel_->ModelLabel().setText(name);
  programmerPanel_->ModelLabel().setText(name);
  ShowBlankImage();
  if (services_.simulation && changed) {
    // The simulated peers follow the model, as a new chip in the socket would.
    services_.simulation->Restart(code);
    portList_.MarkStale();
  }
}

void CVX81KX_UPGRADEDlg::ShowBlankImage() { writePage_->ShowBlankImage(FlashCapacityOf(state_.SelectedChipCode)); }

void CVX81KX_UPGRADEDlg::SwitchWorkMode(WorkMode mode) {
  // Leaving for the programmer or touch mode stops an ISP operation, also
  // one that is still starting or ending (the engine then finishes what it
  // does first, and stops it if it is still running).
  if (mode != WorkMode::Isp && Engine().Running()) Engine().StopIspOperation();
  if (mode != WorkMode::TouchDebug) {
    StopReplay();
    Touch().LeaveTouchMode();
  }

  const bool touch = mode == WorkMode::TouchDebug;
  ispPanel_->setVisible(mode == WorkMode::Isp);
  programmerPanel_->setVisible(mode == WorkMode::Programmer);
  touchPanel_->setVisible(touch);
  pageTab_->setVisible(!touch);
  if (!touch) pageTab_->setCurrentIndex(0);
  for (QWidget* w : {static_cast<QWidget*>(fileLabel_), static_cast<QWidget*>(fileEdit_),
                     static_cast<QWidget*>(browse_), static_cast<QWidget*>(checksumLabel_)})
    w->setVisible(!touch);
  touchTabs_->setVisible(touch);
  LayOutForMode(touch);

  state_.mode = mode;
  HandLinkTo(mode);
  if (mode == WorkMode::Isp) ispPanel_->PortList().Select(portList_.PortIndex);
  if (touch) {
    Touch().EnterTouchMode();  // a clean table, no link of the touch procedure yet
    ShowTouchStateOf(Touch().State());
    touchTable_->doItemsLayout();  // at its size for the mode now, shown or not
    touchPanel_->PortList().Select(portList_.PortIndex);
  }
  // An engine that is ending an operation still has lines to write (the
  // red stop line last); the new mode's lines come after them.
  if (Engine().Running()) {
    modeLinesPending_ = mode;
    return;
  }
  modeLinesPending_.reset();
  ShowModeLines(mode);
}

// Empties the log and writes the lines that introduce `mode`.
void CVX81KX_UPGRADEDlg::ShowModeLines(WorkMode mode) {
  log_->clear();
  switch (mode) {
    case WorkMode::Isp:
      Log(NR_TRANSLATE_NOOP("nrflash", "--> ISP模式！ 此模式可下载程序到目标芯片，请连接串口线！"), LogColour::Red);
      break;
    case WorkMode::Programmer:
      Log(NR_TRANSLATE_NOOP("nrflash", "--> 烧录器模式！ 此模式可以下载烧录文件到烧录器，请连接USB线！"), LogColour::Red);
      break;
    case WorkMode::TouchDebug:
      Log(NR_TRANSLATE_NOOP("nrflash", "--> 触摸开发调试模式!"), LogColour::Red);
      Log(NR_TRANSLATE_NOOP("nrflash", "--> 注意事项："));
      Log(NR_TRANSLATE_NOOP("nrflash", "--> 1.触摸开发调试功能须配合下载仿真器同时使用，下载仿真器连接触摸板！"));
      Log(NR_TRANSLATE_NOOP("nrflash", "--> 2.调试界面中，“差值”=“基准值”-“当前值”，当“差值”大于“门限值”时，触摸键触发。"));
      Log(NR_TRANSLATE_NOOP("nrflash", "--> 3.鼠标双击对应通道“门限值”单元格，可在线设置门限值，设置完后按“Enter”可确认。"));
      Log(NR_TRANSLATE_NOOP("nrflash", "--> 4.点击“保存”可导出灵敏度配置参数，导出后可直接拷贝到程序中。"));
      break;
  }
  if (mode == WorkMode::Programmer) EnterProgrammerMode();
  // Programmer reports wait while in ISP mode; leaving it hands them over.
  programmerHost_->engine().SetWorkMode(mode);
}

void CVX81KX_UPGRADEDlg::ShowBusyControls() {
  browse_->setEnabled(false);
  ispPanel_->ShowBusyControls();
}

void CVX81KX_UPGRADEDlg::ShowIdleControls() {
  browse_->setEnabled(true);
  ispPanel_->ShowIdleControls();
}

// The serial link's bytes and faults go to the one procedure that owns the
// link in `mode`.
void CVX81KX_UPGRADEDlg::HandLinkTo(WorkMode mode) {
  if (Workbench::LinkOwnerIn(mode) == LinkUser::Touch) {
    link_.SetReceiver(touchHost_.get());
  } else {
    link_.SetReceiver(host_.get());
  }
}

}  // namespace nrflash
