// SPDX-License-Identifier: MIT
// The window's touch debug mode against the simulated touch board on a
// pseudo-terminal: connect, live values, a threshold edited in the table,
// save, stop / run, disconnect, a board that hangs up, leaving the mode.
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>

#include "app/CVX81KX_UPGRADEDlg.h"
#include "app/SimulatedPorts.h"
#include "sim/PtyPeer.h"
#include "sim/TouchBoardPeer.h"
#include "tests/support/RecordingNotifier.h"

namespace nrflash {
namespace {

// Keeps what the window asks the desktop to open, so a test can compare the list and no editor
// starts.
struct RecordingOpener : DesktopOpener {
  QStringList opened;
  void Open(const std::string& target) override { opened << QString::fromStdString(target); }
};

// Answers both choosers with an empty string at once, so no modal dialog can hold up a test.
struct NoFiles : FileChooser {
  QString ChooseFile(const QString&) override { return {}; }
  QString ChooseFolder(const QString&) override { return {}; }
};

// The result is in slot order, not by TP number: with the channels that Board() sets, index 1 is
// TP5 and index 2 is TP12. The reference cast throws std::bad_cast for any other kind of peer, so
// pass only touch boards.
std::vector<std::int32_t> BoardThresholds(const sim::PtyPeer& board) {
  return board.Inspect([](const sim::SimPeer& p) { return dynamic_cast<const sim::TouchBoardPeer&>(p).Thresholds(); });
}

bool BoardConnected(const sim::PtyPeer& board) {
  return board.Inspect([](const sim::SimPeer& p) { return dynamic_cast<const sim::TouchBoardPeer&>(p).TargetConnected(); });
}

}  // namespace

// Each test drives a real window through its buttons and watches two sides: the window's log,
// table and state, and the simulated board behind the pseudo-terminal. What crosses the port takes
// time, so such checks use the QTRY macros, which keep the event loop running; a plain check right
// after an action demands that the effect is already there. In the tests the board is declared
// before the window and so outlives it.
class TouchWindowTest : public QObject {
  Q_OBJECT

  RecordingNotifier notifier_;
  RecordingOpener opener_;
  NoFiles files_;
  QTemporaryDir dir_;
  // Owned here while the window holds only a raw pointer, so it must outlive that window.
  std::unique_ptr<QSettings> settings_;

  // Builds the services for one window and resets the recorders. A second call replaces settings_
  // and deletes the object an earlier window points to, so call it once per window, before
  // constructing it.
  WindowServices Services() {
    notifier_.messages.clear();
    opener_.opened.clear();
    WindowServices s;
    s.notifier = &notifier_;
    s.opener = &opener_;
    s.files = &files_;
    // One made-up USB port, so the list does not depend on the machine. Tests that need a board
    // type its pseudo-terminal path over this entry.
    s.enumerate = [] { return PortEnumeration{{SSerInfo{"/dev/ttyUSB0", "ttyUSB0", "USB (ttyUSB0)", true, "USB"}}, ""}; };
    s.touchConfigPath = dir_.filePath(QStringLiteral("Touchconfig.TXT"));
    // Each window starts from fresh settings, never the user's.
    settings_ = std::make_unique<QSettings>(dir_.filePath(QStringLiteral("nrflash.ini")), QSettings::IniFormat);
    // All tests share one object and one directory, hence one ini file; without the clear a window
    // would read what an earlier one stored.
    settings_->clear();
    s.settings = settings_.get();
    return s;
  }

  // Overrides wire timing and channels whatever the caller passes; other options, such as hangUp,
  // refuseTarget or silent, are kept.
  static std::unique_ptr<sim::PtyPeer> Board(sim::TouchSimOptions o = {}) {
    o.emulateWireTime = true;
    // Slots 0, 1 and 2 carry TP0, TP5 and TP12. The table positions, threshold indexes and saved
    // text expected below all follow from this list.
    o.channels = {0, 5, 12};
    return sim::PtyPeer::StartTouchBoard(o);
  }

  static QStringList LogLines(CVX81KX_UPGRADEDlg& w) {
    QStringList lines = w.LogView().toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The stamp is one space plus eight characters, so the message starts at index 9.
    for (QString& l : lines) l = l.mid(9);  // drop " HH:MM:SS"
    return lines;
  }

  // Picks lines by the colour of their first fragment alone. A block without fragments has begin()
  // equal to end() and must be skipped before fragment() is read.
  static QStringList RedLines(CVX81KX_UPGRADEDlg& w) {
    QStringList red;
    const QTextDocument* doc = w.LogView().document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
      if (b.begin() != b.end() && b.begin().fragment().charFormat().foreground().color() == QColor(255, 0, 0))
        red << b.text().mid(9);
    return red;
  }

  // Brings a window to a live session: touch mode first, then the port typed in, then the click.
  // It returns only once polling runs and data has reached the table, so it does not suit boards
  // that refuse or stay silent.
  static void Connect(CVX81KX_UPGRADEDlg& w, const sim::PtyPeer& board) {
    w.show();
    w.ModeCommand(WorkMode::TouchDebug).trigger();
    w.TouchPanel().PortList().setEditText(QString::fromStdString(board.SlavePath()));
    w.TouchPanel().ConnectButton().click();
    QTRY_VERIFY_WITH_TIMEOUT(w.Touch().TouchPolling(), 5000);
    // Row 5 is TP5, whose cell in column 2 reads "0" until a live value arrives.
    QTRY_VERIFY_WITH_TIMEOUT(w.TouchTable().ItemText(5, 2) != QStringLiteral("0"), 5000);
  }

 private slots:
  void panelFitsItsArea() {
    CVX81KX_UPGRADEDlg w(Services());
    w.ModeCommand(WorkMode::TouchDebug).trigger();
    CTouchModeDlg& panel = w.TouchPanel();
    for (QWidget* child : panel.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      // The window is never shown in this test, so isVisible() would be false for every child;
      // isVisibleTo() tells whether it would appear along with the panel.
      if (!child->isVisibleTo(&panel)) continue;
      // geometry() is relative to the parent, which is why only direct children are compared with
      // the panel's own rectangle.
      QVERIFY2(panel.rect().contains(child->geometry()),
               qPrintable(QStringLiteral("%1 %2,%3 %4x%5 in %6x%7")
                              .arg(child->metaObject()->className())
                              .arg(child->x())
                              .arg(child->y())
                              .arg(child->width())
                              .arg(child->height())
                              .arg(panel.width())
                              .arg(panel.height())));
    }
    QVERIFY(w.centralWidget()->rect().contains(w.TouchTable().geometry()));
    const int columns = [&] {
      int sum = 0;
      for (int c = 0; c < w.TouchTable().columnCount(); ++c) sum += w.TouchTable().columnWidth(c);
      return sum;
    }();
    // The columns together must fit the viewport, or the table would have to scroll sideways.
    QVERIFY(w.TouchTable().viewport()->width() >= columns);
    QCOMPARE(panel.BaudList().currentText(), QStringLiteral("115200"));
    QVERIFY(!panel.BaudList().isEnabled());
    QCOMPARE(panel.ConnectButton().text(), QStringLiteral("连接(&O)"));
    QVERIFY(!panel.RunButton().isEnabled());
    QVERIFY(!panel.StopButton().isEnabled());
    QVERIFY(!panel.SaveButton().isEnabled());
    QVERIFY(!panel.CancelButton().isVisibleTo(&panel));
  }

  void connectEditSaveDisconnect() {
    auto board = Board();
    // Stops here if the board did not start, before Connect dereferences it.
    QVERIFY(board);
    CVX81KX_UPGRADEDlg w(Services());
    Connect(w, *board);
    CTouchModeDlg& panel = w.TouchPanel();
    const QStringList log = LogLines(w);
    QVERIFY(log.contains(QStringLiteral("-->串口已打开，正在连接调试板...")));
    QVERIFY(log.indexOf(QStringLiteral("-->已连接调试板，正在连接目标芯片...")) <
            log.indexOf(QStringLiteral("-->已连接目标芯片,正在读取数据...")));
    QVERIFY(RedLines(w).size() == 1);  // only the mode's own first line
    QCOMPARE(panel.ConnectButton().text(), QStringLiteral("断开连接(&O)"));
    // While values are running the connect button is locked, so a disconnect has to go through
    // Stop first; the end of this test takes that path.
    QVERIFY(!panel.ConnectButton().isEnabled());
    QVERIFY(panel.StopButton().isEnabled());
    QVERIFY(panel.SaveButton().isEnabled());
    QVERIFY(!panel.PortList().isEnabled());

    // Enter on the panel does nothing.
    QTest::keyClick(&panel, Qt::Key_Return);
    QVERIFY(w.Touch().TouchPolling());

    // TP5 (slot 1): double click its threshold, type 300, Enter.
    CListCtrlCl& table = w.TouchTable();
    // visualRect() gives viewport coordinates, so the clicks go to viewport() and not to the table
    // itself.
    const QPoint cell = table.visualRect(table.model()->index(5, 4)).center();
    QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, cell);
    QVERIFY(table.Editor().isVisible());
    // Selecting everything makes the typed digits replace the old threshold instead of joining it.
    table.Editor().selectAll();
    QTest::keyClicks(&table.Editor(), QStringLiteral("300"));
    QTest::keyClick(&table.Editor(), Qt::Key_Return);
    // Read from the board itself, which proves the edit crossed the port and did not merely change
    // the cell.
    QTRY_COMPARE_WITH_TIMEOUT(BoardThresholds(*board)[1], 300, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(w.Touch().State().framesOfType[5] > 0 && table.ItemText(5, 4) == "300", true, 3000);
    // The window's state is indexed by TP number, so TP5 is at 5 here but at slot 1 on the board.
    QCOMPARE(w.Touch().State().TouchThreshold[5], 300);
    // An emptied editor sends 0 (TP12, slot 2, row 0 on the right).
    QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, table.visualRect(table.model()->index(0, 10)).center());
    // The threshold column is 4 in the left half of the table and 10 in the right half.
    QVERIFY(table.Editor().isVisible());
    table.Editor().clear();
    QTest::keyClick(&table.Editor(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(BoardThresholds(*board)[2], 0, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(table.ItemText(0, 10), QStringLiteral("0"), 3000);

    // Save: the fragment in slot order, opened in the editor.
    panel.SaveButton().click();
    QFile file(dir_.filePath(QStringLiteral("Touchconfig.TXT")));
    // Opened without the Text flag, so the CRLF line ends reach the comparison unchanged.
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // TP0 still has its 60, TP5 shows the 300 typed above. Numbers are padded to three places, and
    // channel names to the width of TS_CH12.
    QVERIFY(text.startsWith("  #define KEY_SEQ       \\\r\n  {TS_CH0 ,  60 },      \\\r\n  {TS_CH5 , 300 },      \\\r\n"));
    QVERIFY(text.endsWith("  {TS_CH12,   0 },      \\\r\n"));
    // Comparing the whole list also proves that the file was opened just once.
    QCOMPARE(opener_.opened, QStringList{file.fileName()});
    QVERIFY(LogLines(w).last().contains(file.fileName()));

    // Stop freezes the table, run thaws it.
    panel.StopButton().click();
    QVERIFY(panel.RunButton().isEnabled());
    // Stop unlocks the connect button, which now serves to disconnect.
    QVERIFY(panel.ConnectButton().isEnabled());
    // The stop command leaves once the answer to the last poll is over.
    QTRY_VERIFY_WITH_TIMEOUT(!w.Touch().State().TouchRunning, 1000);
    const QString frozen = table.ItemText(12, 2);
    QTest::qWait(400);
    QCOMPARE(table.ItemText(12, 2), frozen);
    // Stopping ends only the running state; the session itself stays up, so TouchPolling() is
    // still true while TouchRunning is false.
    QVERIFY(w.Touch().TouchPolling());

    // Disconnect: two red lines, the panel idle, the board back at 1200.
    panel.ConnectButton().click();
    QTRY_COMPARE_WITH_TIMEOUT(panel.ConnectButton().text(), QStringLiteral("连接(&O)"), 2000);
    // mid(1) drops the red line that entering the mode wrote.
    QCOMPARE(RedLines(w).mid(1), (QStringList{"-->正在退出连接...", "-->连接已断开,串口关闭!"}));
    QVERIFY(!w.Link().PortOpen());
    QVERIFY(panel.PortList().isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!BoardConnected(*board), 2000);
    QVERIFY(notifier_.messages.isEmpty());
  }

  void boardHangingUpEndsTheSessionAtOnce() {
    sim::TouchSimOptions o;
    // The board drops the line by itself at the Poll step, and nobody clicks disconnect: the
    // window has to notice and return to idle alone.
    o.hangUp = sim::TouchHangUpPoint{sim::TouchHangUpPoint::Step::Poll, 5};
    auto board = Board(o);
    CVX81KX_UPGRADEDlg w(Services());
    Connect(w, *board);
    // Waits for the board's side first, so the two seconds that follow measure only the window's
    // reaction.
    QTRY_VERIFY_WITH_TIMEOUT(board->HungUp(), 3000);
    QTRY_COMPARE_WITH_TIMEOUT(w.TouchPanel().ConnectButton().text(), QStringLiteral("连接(&O)"), 2000);
    QCOMPARE(RedLines(w).last(), QStringLiteral("-->连接已断开,串口关闭!"));
    QVERIFY(!w.Touch().TouchPolling());
    QVERIFY(!w.Link().PortOpen());
    QVERIFY(w.TouchPanel().ConnectButton().isEnabled());
  }

  void refusedTarget() {
    sim::TouchSimOptions o;
    o.refuseTarget = true;
    auto board = Board(o);
    CVX81KX_UPGRADEDlg w(Services());
    // Connects by hand, since Connect() waits for a polling state that a refused target never
    // reaches.
    w.ModeCommand(WorkMode::TouchDebug).trigger();
    w.TouchPanel().PortList().setEditText(QString::fromStdString(board->SlavePath()));
    w.TouchPanel().ConnectButton().click();
    // last() needs a list that is not empty; the red line written on entering the mode guarantees
    // that.
    QTRY_COMPARE_WITH_TIMEOUT(RedLines(w).last(), QStringLiteral("-->无法连接目标芯片，请检查硬件连接或应用软件设置！"), 5000);
    QVERIFY(!w.Link().PortOpen());
    QCOMPARE(w.TouchPanel().ConnectButton().text(), QStringLiteral("连接(&O)"));
  }

  void portThatCannotBeOpened() {
    CVX81KX_UPGRADEDlg w(Services());
    w.ModeCommand(WorkMode::TouchDebug).trigger();
    // A name inside the temporary directory that no test creates, so the system's reason is the
    // same on each run.
    w.TouchPanel().PortList().setEditText(dir_.filePath(QStringLiteral("no-such-port")));
    w.TouchPanel().ConnectButton().click();
    QTRY_COMPARE_WITH_TIMEOUT(w.TouchPanel().ConnectButton().text(), QStringLiteral("连接失败(&O)"), 2000);
    // The box keeps its text and names the port and the reason below it.
    QCOMPARE(notifier_.messages, QStringList{QStringLiteral("串口打开失败\n%1: No such file or directory")
                                                 .arg(dir_.filePath(QStringLiteral("no-such-port")))});
    QVERIFY(w.TouchPanel().ConnectButton().isEnabled());
  }

  // No port listed and none typed: 连接 fails without a message box.
  void connectWithNoPort() {
    WindowServices s = Services();
    // Replaces the port list from Services() before the window is built, leaving nothing to
    // preselect.
    s.enumerate = [] { return PortEnumeration{}; };
    CVX81KX_UPGRADEDlg w(s);
    w.ModeCommand(WorkMode::TouchDebug).trigger();
    QCOMPARE(w.TouchPanel().PortList().currentText(), QString());
    w.TouchPanel().ConnectButton().click();
    QTRY_COMPARE_WITH_TIMEOUT(w.TouchPanel().ConnectButton().text(), QStringLiteral("连接失败(&O)"), 2000);
    QVERIFY(notifier_.messages.isEmpty());
    QVERIFY(!w.Link().PortOpen());
    QVERIFY(!w.Touch().TouchActive());
  }

  // A connection that stalled (a board without power): leaving the mode
  // frees the port, and 连接 back in touch mode connects anew.
  void leavingTouchModeWhileStalledClosesTheLink() {
    sim::TouchSimOptions o;
    // The port opens normally but the board never answers.
    o.silent = true;
    auto board = Board(o);
    CVX81KX_UPGRADEDlg w(Services());
    w.show();
    w.ModeCommand(WorkMode::TouchDebug).trigger();
    w.TouchPanel().PortList().setEditText(QString::fromStdString(board->SlavePath()));
    w.TouchPanel().ConnectButton().click();
    QTRY_VERIFY_WITH_TIMEOUT(RedLines(w).contains(QStringLiteral("-->调试板无应答，请检查连接后断开重试！")), 5000);
    // A stalled connection keeps its port open, unlike a refused target, so leaving the mode has
    // something to close.
    QVERIFY(w.Link().PortOpen());
    w.ModeCommand(WorkMode::Isp).trigger();
    // Checked without waiting: the mode change must close the port before trigger() returns.
    QVERIFY(!w.Link().PortOpen());
    QVERIFY(!w.Touch().TouchActive());
    w.ModeCommand(WorkMode::TouchDebug).trigger();
    QCOMPARE(w.TouchPanel().ConnectButton().text(), QStringLiteral("连接(&O)"));
    w.TouchPanel().PortList().setEditText(QString::fromStdString(board->SlavePath()));
    w.TouchPanel().ConnectButton().click();
    // An open port is as far as a silent board lets the second attempt get.
    QTRY_VERIFY_WITH_TIMEOUT(w.Link().PortOpen(), 2000);
    QVERIFY(LogLines(w).contains(QStringLiteral("-->串口已打开，正在连接调试板...")));
    // Changing mode empties the log, so these lines date from the second entry into touch mode.
    QVERIFY(!LogLines(w).contains(QStringLiteral("-->正在退出连接...")));
    QVERIFY(notifier_.messages.isEmpty());
  }

  void adapterRemovedWhilePolling() {
    SimulatedPorts sim;
    QVERIFY(sim.Start(kDefaultChipCode));
    WindowServices s = Services();
    // The window only borrows the simulated ports; sim is declared first so that it is destroyed
    // last.
    s.simulation = &sim;
    s.watchDevices = false;  // only the simulated devices come and go
    CVX81KX_UPGRADEDlg w(s);
    Connect(w, *sim.TouchBoard());
    QMenu* menu = w.SimulatedDevicesMenu();
    QVERIFY(menu);
    QAction* unplug = nullptr;
    for (QAction* a : menu->actions())
      if (a->text() == QStringLiteral("拔出串口 sim-touch")) unplug = a;
    // The entry is found by its visible text, so a changed label fails here instead of triggering
    // a null action.
    QVERIFY(unplug);
    unplug->trigger();
    // No waiting from here on: the removal must be fully handled inside trigger(), down to the
    // idle panel.
    QCOMPARE(RedLines(w).last(), QStringLiteral("--> usb转串口拔出..."));
    QVERIFY(!w.Touch().TouchPolling());
    QVERIFY(!w.Touch().State().TouchRunning);
    QVERIFY(!w.Link().PortOpen());
    QCOMPARE(w.TouchPanel().ConnectButton().text(), QStringLiteral("连接(&O)"));
    QVERIFY(w.TouchPanel().ConnectButton().isEnabled());
    QVERIFY(!w.TouchPanel().StopButton().isEnabled());
    QVERIFY(w.TouchPanel().PortList().isEnabled());
  }

  void leavingTouchModeDisconnects() {
    auto board = Board();
    CVX81KX_UPGRADEDlg w(Services());
    Connect(w, *board);
    w.ModeCommand(WorkMode::Isp).trigger();
    QVERIFY(!w.Link().PortOpen());
    QVERIFY(!w.Touch().TouchActive());
    // Equality with a single line shows that the touch session's log was cleared, its disconnect
    // lines included.
    QCOMPARE(LogLines(w), QStringList{QStringLiteral("--> ISP模式！ 此模式可下载程序到目标芯片，请连接串口线！")});
    QTRY_VERIFY_WITH_TIMEOUT(!BoardConnected(*board), 2000);
    // Back in touch mode the table starts clean.
    w.ModeCommand(WorkMode::TouchDebug).trigger();
    // Connect() saw this cell with a live value, so "0" proves a reset.
    QCOMPARE(w.TouchTable().ItemText(5, 2), QStringLiteral("0"));
    QCOMPARE(w.TouchTable().CellBackground(5, 0), QColor(178, 178, 178));
  }
};

}  // namespace nrflash

// The QApplication must exist before any widget is made. qExec returns the number of failed tests,
// which becomes the exit code.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  nrflash::TouchWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "TouchWindowTest.moc"
