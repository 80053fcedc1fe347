// SPDX-License-Identifier: MIT
// The window as a screen reader sees it: in every work mode every control a
// user acts on or reads has an accessible name, the port and baud lists are
// labelled by their labels, the hex view and the progress bar tell their
// values, and the port field keeps a long typed path readable.
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QComboBox>
#include <QApplication>
#include <QAbstractButton>
#include <QLabel>
#include <QRegularExpression>
#include <QLineEdit>
#include <QtTest>
#include <memory>

#include "app/CVX81KX_UPGRADEDlg.h"
#include "app/Language.h"
#include "controls/CHexEditBase.h"

namespace nrflash {
namespace {

struct QuietNotifier : Notifier {
  void ShowMessage(const Text&, const Text&) override {}
};

bool Interactive(QAccessible::Role role) {
  switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::Table:
    case QAccessible::List:
    case QAccessible::ProgressBar:
    case QAccessible::PageTabList:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::Graphic:
    case QAccessible::Chart:
      return true;
    default:
      return false;
  }
}

// Walks the tree below `node`; the visible interactive nodes without a name
// go into `nameless`, every visible interactive node into `seen`.
void Walk(QAccessibleInterface* node, QStringList& nameless, QStringList& seen, int depth = 0) {
  if (!node || !node->isValid() || depth > 12) return;
  if (node->state().invisible) return;
  const QAccessible::Role role = node->role();
  QObject* object = node->object();
  const QString what = QStringLiteral("%1 (role %2)")
                           .arg(object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("item"))
                           .arg(static_cast<int>(role));
  // Cells and rows of tables and lists are named by their own text.
  const bool item = role == QAccessible::Cell || role == QAccessible::Row || role == QAccessible::ListItem ||
                    role == QAccessible::ColumnHeader || role == QAccessible::RowHeader;
  if (Interactive(role) && !item) {
    seen << what;
    if (node->text(QAccessible::Name).trimmed().isEmpty()) nameless << what;
  }
  if (item) return;
  for (int i = 0; i < node->childCount(); ++i) Walk(node->child(i), nameless, seen, depth + 1);
}

// The widgets Tab visits from the first focusable one, in order, until it
// comes back round; nothing when it does not within 60 steps.
QList<QWidget*> TabWalk(QWidget& window) {
  QList<QWidget*> order;
  window.activateWindow();
  QWidget* first = window.nextInFocusChain();
  while (first && (!(first->focusPolicy() & Qt::TabFocus) || !first->isVisible() || !first->isEnabled()))
    first = first->nextInFocusChain();
  if (!first) return order;
  first->setFocus(Qt::TabFocusReason);
  for (int i = 0; i < 60; ++i) {
    QWidget* now = QApplication::focusWidget();
    if (!now) break;
    if (!order.isEmpty() && now == order.first()) return order;
    order << now;
    QTest::keyClick(now, Qt::Key_Tab);
  }
  return {};
}

// What a screen reader calls a widget; a list by its label.
QString Named(QWidget* w) {
  if (!w->accessibleName().isEmpty()) return w->accessibleName();
  return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
}

QString LabelOf(QWidget& w) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&w);
  for (const auto& [other, relation] : iface->relations(QAccessible::Label))
    if (relation & QAccessible::Label) return other->text(QAccessible::Name);
  return {};
}

}  // namespace

class AccessibilityTest : public QObject {
  Q_OBJECT

  QuietNotifier notifier_;

  // The window, shown, in `mode`; nothing when it never appears.
  std::unique_ptr<CVX81KX_UPGRADEDlg> WindowIn(WorkMode mode) {
    auto w = std::make_unique<CVX81KX_UPGRADEDlg>(Services());
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get())) return nullptr;
    w->ModeCommand(mode).trigger();
    QApplication::processEvents();
    return w;
  }

  WindowServices Services() {
    WindowServices s;
    s.notifier = &notifier_;
    s.enumerate = [] {
      return PortEnumeration{{SSerInfo{"/dev/ttyUSB0", "ttyUSB0", "USB (ttyUSB0)", true, "USB"}}, ""};
    };
    s.watchDevices = false;
    return s;
  }

 private slots:
  void everyControlHasAName_data() {
    QTest::addColumn<int>("modeRow");
    QTest::newRow("ISP") << static_cast<int>(WorkMode::Isp);
    QTest::newRow("programmer") << static_cast<int>(WorkMode::Programmer);
    QTest::newRow("touch") << static_cast<int>(WorkMode::TouchDebug);
  }
  void everyControlHasAName() {
    QFETCH(int, modeRow);
    const auto mode = static_cast<WorkMode>(modeRow);
    auto window = WindowIn(mode);
    QVERIFY(window);
    CVX81KX_UPGRADEDlg& w = *window;

    QStringList nameless, seen;
    Walk(QAccessible::queryAccessibleInterface(&w), nameless, seen);
    if (mode == WorkMode::TouchDebug) {  // the graph page too
      w.TouchTabs().setCurrentIndex(1);
      QApplication::processEvents();
      Walk(QAccessible::queryAccessibleInterface(&w), nameless, seen);
      w.TouchTabs().setCurrentIndex(0);
      QApplication::processEvents();
    }
    QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(QLatin1Char('\n'))));
    QVERIFY2(seen.size() >= 8, qPrintable(seen.join(QLatin1Char('\n'))));

    // What a user acts on or reads, by the names a screen reader speaks.
    auto name = [](QWidget& widget) { return QAccessible::queryAccessibleInterface(&widget)->text(QAccessible::Name); };
    QCOMPARE(name(w.LogView()), QStringLiteral("日志"));
    QCOMPARE(name(w.Progress()), QStringLiteral("进度"));
    if (mode == WorkMode::TouchDebug) {
      QCOMPARE(name(w.TouchTable()), QStringLiteral("通道表"));
      QCOMPARE(LabelOf(w.TouchPanel().PortList()), QStringLiteral("端口"));
      QCOMPARE(LabelOf(w.TouchPanel().BaudList()), QStringLiteral("波特率"));
    } else {
      QCOMPARE(name(w.BrowseButton()), QStringLiteral("浏览"));
      QCOMPARE(name(w.FileEdit()), QStringLiteral("文件"));
      QVERIFY(name(w.ChecksumLabel()).startsWith(QStringLiteral("校验码")));
    }
    if (mode == WorkMode::Isp) {
      QCOMPARE(LabelOf(w.IspPanel().PortList()), QStringLiteral("端口"));
      QCOMPARE(LabelOf(w.IspPanel().BaudList()), QStringLiteral("波特率"));
      QCOMPARE(name(w.IspPanel().ProgramButton()), QStringLiteral("编程"));
    }
  }

  // A list keeps Qt's own accessible: its value, its entries as children of
  // its drop-down, the action that opens it; an entry's Toggle action (how
  // a screen reader or robot picks it) chooses it.
  void listsTellTheirEntriesAndCanBeChosen_data() {
    QTest::addColumn<int>("modeRow");
    QTest::newRow("ISP") << static_cast<int>(WorkMode::Isp);
    QTest::newRow("touch") << static_cast<int>(WorkMode::TouchDebug);
  }
  void listsTellTheirEntriesAndCanBeChosen() {
    QFETCH(int, modeRow);
    const auto mode = static_cast<WorkMode>(modeRow);
    auto window = WindowIn(mode);
    QVERIFY(window);
    CVX81KX_UPGRADEDlg& w = *window;
    QComboBox& bauds = mode == WorkMode::Isp ? static_cast<QComboBox&>(w.IspPanel().BaudList())
                                             : static_cast<QComboBox&>(w.TouchPanel().BaudList());
    QComboBox& ports = mode == WorkMode::Isp ? static_cast<QComboBox&>(w.IspPanel().PortList())
                                             : static_cast<QComboBox&>(w.TouchPanel().PortList());
    QCOMPARE(ports.currentText(), QStringLiteral("ttyUSB0"));
    QCOMPARE(QAccessible::queryAccessibleInterface(&ports)->text(QAccessible::Value), QStringLiteral("ttyUSB0"));

    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&bauds);
    QCOMPARE(list->role(), QAccessible::ComboBox);
    QCOMPARE(list->text(QAccessible::Value), bauds.currentText());
    QVERIFY(list->actionInterface());
    QVERIFY(list->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    QAccessibleInterface* entries = nullptr;
    for (int i = 0; i < list->childCount() && !entries; ++i)
      if (list->child(i)->role() == QAccessible::List) entries = list->child(i);
    QVERIFY(entries);
    QStringList names;
    QAccessibleInterface* pick = nullptr;
    const QString wanted = bauds.itemText(bauds.count() - 2);
    for (int i = 0; i < entries->childCount(); ++i) {
      QAccessibleInterface* entry = entries->child(i);
      names << entry->text(QAccessible::Name);
      if (entry->text(QAccessible::Name) == wanted) pick = entry;
    }
    QCOMPARE(names.size(), bauds.count());
    QVERIFY2(pick && pick->actionInterface(), qPrintable(names.join(QLatin1Char(' '))));
    pick->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QCOMPARE(bauds.currentText(), wanted);
    QCOMPARE(list->text(QAccessible::Value), wanted);
    if (mode == WorkMode::Isp) QCOMPARE(w.State().UpgradeBaudIndex, bauds.count() - 2);
  }

  // Tab walks each mode in reading order (the file row, the mode's panel,
  // the work area, the log), reaches every enabled control, never sticks in
  // the hex view, the table or the log, and comes back round.
  void tabFollowsTheReadingOrder_data() {
    const QString hex = QStringLiteral("写缓存区");
    QTest::addColumn<int>("modeRow");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("ISP") << static_cast<int>(WorkMode::Isp)
                         << QStringList{"文件", "浏览", "端口", "波特率", "编程", "校验", "连续编程", hex, hex,
                                        "校验码：00000000", "日志"};
    QTest::newRow("programmer") << static_cast<int>(WorkMode::Programmer)
                                << QStringList{"文件", "浏览", "下载", "烧录数量限制", hex, hex, "校验码：00000000", "日志"};
    QTest::newRow("touch") << static_cast<int>(WorkMode::TouchDebug)
                           << QStringList{"端口", "连接", "通道表", "通道表", "日志"};
  }
  void tabFollowsTheReadingOrder() {
    QFETCH(int, modeRow);
    QFETCH(QStringList, order);
    CVX81KX_UPGRADEDlg w(Services());
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.ModeCommand(static_cast<WorkMode>(modeRow)).trigger();
    QApplication::processEvents();
    QStringList seen;
    for (QWidget* x : TabWalk(w)) seen << Named(x);
    QCOMPARE(seen, order);
  }

  // Buttons can be pressed with Alt and their letter; the visible text is
  // the button's name with the letter after it.
  void buttonsHaveMnemonics() {
    CVX81KX_UPGRADEDlg w(Services());
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(w.IspPanel().ProgramButton().text(), QStringLiteral("编程(&P)"));
    QSignalSpy verify(&w.IspPanel(), &CUpdataModeDlg::verifyClicked);
    QTest::keyClick(&w, Qt::Key_V, Qt::AltModifier);
    QTRY_COMPARE(verify.size(), 1);  // the button shows itself pressed first
  }

  void progressTellsItsValue() {
    CVX81KX_UPGRADEDlg w(Services());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.Progress().setValue(42);
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(&w.Progress());
    QVERIFY(bar->valueInterface());
    QCOMPARE(bar->valueInterface()->currentValue().toInt(), 42);
    QVERIFY(bar->text(QAccessible::Value).contains(QStringLiteral("42")));
  }

  // The hex view tells the caret's offset and byte as its value and offers
  // the text it draws.
  void hexViewTellsOffsetAndByte() {
    CVX81KX_UPGRADEDlg w(Services());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    CHexEditBase& hex = w.WritePage().HexEdit();
    const std::vector<std::uint8_t> bytes = {0x12, 0x34, 0xAB, 0xCD, 0xEF};
    hex.SetData(bytes);
    hex.setFocus();
    QTest::keyClick(&hex, Qt::Key_Right);
    QTest::keyClick(&hex, Qt::Key_Right);
    QTest::keyClick(&hex, Qt::Key_Right);  // byte 1, low nibble
    QCOMPARE(hex.CaretPos(), 1);
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(&hex);
    QCOMPARE(view->text(QAccessible::Name), QStringLiteral("写缓存区"));
    const QString value = view->text(QAccessible::Value);
    QVERIFY2(value.contains(QStringLiteral("0x00000001")) && value.contains(QStringLiteral("0x34")), qPrintable(value));
    QAccessibleTextInterface* text = view->textInterface();
    QVERIFY(text);
    const QString all = text->text(0, text->characterCount());
    QVERIFY2(all.startsWith(QStringLiteral("00000  12 34 AB CD EF")), qPrintable(all));
    // The caret lies on the byte's digits in that text.
    QCOMPARE(all.mid(text->cursorPosition(), 2), QStringLiteral("34"));
  }

  // The English window: its controls, names, log lines and messages.
  void englishWindow() {
    Translations english;
    QVERIFY(english.Load(Language::English));
    english.Install(*QCoreApplication::instance());
    WindowServices s = Services();
    s.textLookup = english.Lookup();
    CVX81KX_UPGRADEDlg w(s);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.IspPanel().ProgramButton().text(), QStringLiteral("&Program"));
    auto name = [](QWidget& widget) { return QAccessible::queryAccessibleInterface(&widget)->text(QAccessible::Name); };
    QCOMPARE(name(w.BrowseButton()), QStringLiteral("Browse"));
    QCOMPARE(LabelOf(w.IspPanel().PortList()), QStringLiteral("Port"));
    QCOMPARE(w.FileEdit().text(), QStringLiteral("No file chosen yet"));
    QVERIFY2(w.LogView().toPlainText().trimmed().endsWith(
                 QStringLiteral("--> ISP mode: programs the target chip over the serial line; connect the serial cable!")),
             qPrintable(w.LogView().toPlainText()));
    static const QRegularExpression chinese(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
    for (WorkMode mode : {WorkMode::Isp, WorkMode::Programmer, WorkMode::TouchDebug}) {
      w.ModeCommand(mode).trigger();
      if (mode == WorkMode::TouchDebug) w.TouchTabs().setCurrentIndex(1);
      QApplication::processEvents();
      QStringList left;
      for (QWidget* c : w.findChildren<QWidget*>()) {
        if (!c->isVisible()) continue;
        QString text;
        if (auto* l = qobject_cast<QLabel*>(c)) text = l->text();
        if (auto* b = qobject_cast<QAbstractButton*>(c)) text = b->text();
        text += QLatin1Char(' ') + c->accessibleName();
        if (chinese.match(text).hasMatch()) left << text;
      }
      if (chinese.match(w.LogView().toPlainText()).hasMatch()) left << w.LogView().toPlainText();
      QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char('\n'))));
    }
  }

  // A path typed into the port field that is longer than the field shows its
  // end, where the device name is, and its tooltip holds it whole.
  void longTypedPortShowsItsEnd() {
    CVX81KX_UPGRADEDlg w(Services());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    PortComboBox& ports = w.IspPanel().PortList();
    QLineEdit* edit = ports.lineEdit();
    QVERIFY(edit);
    const QString path = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, path);
    QCOMPARE(ports.currentText(), path);
    QCOMPARE(ports.toolTip(), path);
    edit->clearFocus();  // leaving the field shows the end of the path
    QApplication::processEvents();
    const QFontMetrics fm(edit->font());
    QVERIFY(fm.horizontalAdvance(path) > edit->width());
    QString shown = ports.ShownText();
    QVERIFY2(shown.size() > 4 && shown.startsWith(QChar(0x2026)) && path.endsWith(shown.mid(1)), qPrintable(shown));
    QVERIFY(fm.horizontalAdvance(shown) <= edit->width());
    QCOMPARE(edit->text(), path);  // the port itself is untouched

    // A short name that does not fit either keeps its device name whole.
    edit->setText(QStringLiteral("/dev/pts/10"));
    QApplication::processEvents();
    shown = ports.ShownText();
    QVERIFY2(shown.endsWith(QStringLiteral("pts/10")), qPrintable(shown));
    QCOMPARE(ports.toolTip(), QStringLiteral("/dev/pts/10"));
    edit->setFocus();  // editing shows the text as typed
    QCOMPARE(ports.ShownText(), QStringLiteral("/dev/pts/10"));
  }
};

}  // namespace nrflash

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  nrflash::AccessibilityTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "AccessibilityTest.moc"
