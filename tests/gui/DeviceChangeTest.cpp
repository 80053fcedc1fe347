// SPDX-License-Identifier: MIT
// Device arrival and removal in the window, driven by the simulated device
// source of `--simulate` against the simulated chip and downloader box.
#include <QApplication>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

#include "app/CVX81KX_UPGRADEDlg.h"
#include "app/SimulatedPorts.h"
#include "tests/support/RecordingNotifier.h"

namespace nrflash {
namespace {

// Plugs simulated devices in and out of the main window and checks what it logs, in which colour,
// and what happens to a running download. Services() builds the window's dependencies from members
// of the test object, so these must outlive the window. Most of the slots start SimulatedPorts,
// create the window, fire entries of its simulated devices menu through Trigger() and read the log
// back. The settings file lies in a directory shared by all slots, so a value left in it reaches
// the next window.
struct FixedFileChooser : FileChooser {
  QString answer;
  QString ChooseFile(const QString&) override { return answer; }
  QString ChooseFolder(const QString&) override { return {}; }
};

const QColor kRed(255, 0, 0);
const QColor kGreen(0, 128, 64);

}  // namespace

class DeviceChangeTest : public QObject {
  Q_OBJECT

  RecordingNotifier notifier_;
  FixedFileChooser files_;
  QTemporaryDir dir_;
  // Declared after dir_, so it is destroyed first, while the directory of its file still exists.
  std::unique_ptr<QSettings> settings_;

  WindowServices Services(SimulatedPorts* sim) {
    WindowServices s;
    s.notifier = &notifier_;
    s.files = &files_;
    s.enumerate = [] { return PortEnumeration{}; };
    s.simulation = sim;
    s.watchDevices = false;  // only the simulated devices come and go
    // Replaces the settings object of the previous call but reopens the same file without clearing
    // it. The window gets a plain pointer, so a second call must wait until the earlier window is
    // gone.
    settings_ = std::make_unique<QSettings>(dir_.filePath(QStringLiteral("nrflash.ini")), QSettings::IniFormat);
    s.settings = settings_.get();
    return s;
  }

  static QStringList LogLines(CVX81KX_UPGRADEDlg& w) {
    QStringList lines = w.LogView().toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString& l : lines) l = l.mid(9);  // drop " HH:MM:SS"
    return lines;
  }
  // Takes an index from LogLines() as a block number. The two agree as long as the log has no
  // empty block before that line, because LogLines() skips empty ones. The colour is that of the
  // first fragment in the block.
  static QColor LineColour(CVX81KX_UPGRADEDlg& w, qsizetype line) {
    QTextBlock block = w.LogView().document()->findBlockByNumber(static_cast<int>(line));
    return block.begin().fragment().charFormat().foreground().color();
  }
  // Finds the entry by its exact text. A failed check here leaves just this helper, and the
  // calling slot carries on with the test already marked as failed.
  static void Trigger(CVX81KX_UPGRADEDlg& w, const QString& text) {
    QVERIFY(w.SimulatedDevicesMenu());
    for (QAction* a : w.SimulatedDevicesMenu()->actions()) {
      if (a->text() == text) {
        a->trigger();
        return;
      }
    }
    QFAIL(qPrintable(QStringLiteral("no menu item ") + text));
  }
  static void SelectPort(CVX81KX_UPGRADEDlg& w, const std::string& name) {
    const int row = w.IspPanel().PortList().findText(QString::fromStdString(name));
    QVERIFY(row >= 0);
    w.IspPanel().PortList().setCurrentIndex(row);
    // Setting the index from code does not emit activated(), which a combo box sends for a user's
    // choice, so it is sent by hand.
    emit w.IspPanel().PortList().activated(row);
  }
  // A BIN image large enough that its transfer takes a while at the line's rate.
  void LoadLargeImage(CVX81KX_UPGRADEDlg& w) {
    QByteArray bytes(static_cast<qsizetype>(FlashCapacityOf(kDefaultChipCode) / 2), '\0');
    // The bytes run 5, 18, 31 and so on, wrapping at 256: byte 20 would be 265 and becomes 9. As
    // 13 is odd, the pattern goes through all 256 values before it repeats.
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + 5);
    files_.answer = dir_.filePath(QStringLiteral("large.bin"));
    QFile f(files_.answer);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    // Closing writes out buffered bytes, so Browse(), which gets this path from files_, finds the
    // complete file.
    f.close();
    w.Browse();
  }

 private slots:
  void adapterRemovalDuringADownload() {
    SimulatedPorts sim;
    QVERIFY(sim.Start(kDefaultChipCode));
    CVX81KX_UPGRADEDlg w(Services(&sim));
    LoadLargeImage(w);
    SelectPort(w, SimulatedPorts::kChipName);
    w.IspPanel().ProgramButton().click();
    // The removals must hit a transfer in progress, so the test waits for the block phase before
    // it pulls anything.
    QTRY_COMPARE_WITH_TIMEOUT(w.Engine().Step(), IspStep::Blocks, 10000);
    // Cleared here so that the check below proves the removal set it.
    w.Ports().PortListStale = false;

    // Another adapter pulled out: its line, nothing else.
    Trigger(w, QStringLiteral("拔出串口 sim-downloader"));
    QCOMPARE(LogLines(w).last(), QStringLiteral("--> usb转串口拔出..."));
    QCOMPARE(LineColour(w, LogLines(w).size() - 1), kRed);
    QVERIFY(w.Ports().PortListStale);
    QCOMPARE(w.Engine().Step(), IspStep::Blocks);
    QVERIFY(w.Link().PortOpen());
    QVERIFY(!w.IspPanel().ProgramButton().isEnabled());

    // The adapter in use: the operation stops at once.
    const qsizetype before = LogLines(w).size();
    Trigger(w, QStringLiteral("拔出串口 sim-chip"));
    QTRY_VERIFY_WITH_TIMEOUT(!w.Engine().Running(), 3000);
    const QStringList log = LogLines(w);
    // Comparing the whole tail also fails on an extra line, not just on a missing one.
    QCOMPARE(log.mid(before),
             (QStringList{QStringLiteral("--> usb转串口拔出..."), QStringLiteral("--> 停止升级!")}));
    QCOMPARE(LineColour(w, before), kRed);
    QCOMPARE(LineColour(w, before + 1), kRed);
    QCOMPARE(w.Engine().Step(), IspStep::Idle);
    QVERIFY(!w.Engine().IspBusy());
    QVERIFY(!w.Link().PortOpen());
    QVERIFY(w.IspPanel().ProgramButton().isEnabled());
    QVERIFY(w.IspPanel().VerifyButton().isEnabled());
    QVERIFY(!w.IspPanel().CancelButton().isEnabled());
    QVERIFY(w.BrowseButton().isEnabled());
    QVERIFY(notifier_.messages.isEmpty());
    // Nothing is logged after the stop (no late failure of the stopped operation).
    QTest::qWait(300);
    QCOMPARE(LogLines(w), log);
  }

  void arrivalsLogAndMarkTheListStale() {
    SimulatedPorts sim;
    QVERIFY(sim.Start(kDefaultChipCode));
    CVX81KX_UPGRADEDlg w(Services(&sim));
    // Reset first, so that the flag found set below comes from the arrival.
    w.Ports().PortListStale = false;
    Trigger(w, QStringLiteral("插入串口 sim-chip"));
    QCOMPARE(LogLines(w).last(), QStringLiteral("--> usb转串口插上..."));
    QCOMPARE(LineColour(w, LogLines(w).size() - 1), kGreen);
    QVERIFY(w.Ports().PortListStale);
    Trigger(w, QStringLiteral("插入烧录器"));
    QCOMPARE(LogLines(w).last(), QStringLiteral("--> 烧录器连接成功..."));
    QCOMPARE(LineColour(w, LogLines(w).size() - 1), kGreen);
  }

  void removalsInProgrammerMode() {
    SimulatedPorts sim;
    QVERIFY(sim.Start(kDefaultChipCode));
    CVX81KX_UPGRADEDlg w(Services(&sim));
    w.SwitchWorkMode(WorkMode::Programmer);
    Trigger(w, QStringLiteral("拔出串口 sim-chip"));
    Trigger(w, QStringLiteral("拔出烧录器"));
    QCOMPARE(LogLines(w), (QStringList{QStringLiteral("--> 烧录器模式！ 此模式可以下载烧录文件到烧录器，请连接USB线！"),
                                       QStringLiteral("--> usb转串口拔出..."), QStringLiteral("--> 烧录器断开连接...")}));
    QCOMPARE(LineColour(w, 1), kRed);
    QCOMPARE(LineColour(w, 2), kRed);
    QVERIFY(w.ProgrammerPanel().DownloadButton().isEnabled());
  }

  void settingsNameAnotherProgrammer() {
    SimulatedPorts sim;
    QVERIFY(sim.Start(kDefaultChipCode));
    WindowServices s = Services(&sim);
    // Written after Services(), which creates settings_, and before the window is built, since the
    // window's programmer id is checked right after construction.
    settings_->setValue(QStringLiteral("devices/programmerUsbId"), QStringLiteral("1234:abcd"));
    CVX81KX_UPGRADEDlg w(s);
    QCOMPARE(w.Devices().Programmer().usb, (UsbId{0x1234, 0xABCD}));
    w.Devices().OnDeviceChange(DeviceEvent::Removal, UdevIdentity{"hidraw", UsbId{0xFFCA, 0x0123}, "/dev/hidraw1", {}});
    QCOMPARE(LogLines(w).size(), 1);  // not the programmer any more
    // The menu's removal entry is still taken as the programmer's although the id was changed.
    Trigger(w, QStringLiteral("拔出烧录器"));
    QCOMPARE(LogLines(w).last(), QStringLiteral("--> 烧录器断开连接..."));
    // The next slot opens the same file, so the changed id must not stay in it.
    settings_->clear();
  }

  void noSimulatedDevicesWithoutSimulate() {
    // With a null simulation the window has neither the menu nor the simulated source behind it.
    CVX81KX_UPGRADEDlg w(Services(nullptr));
    QVERIFY(w.SimulatedDevicesMenu() == nullptr);
    QVERIFY(w.SimulatedDevices() == nullptr);
  }
};

}  // namespace nrflash

int main(int argc, char** argv) {
  // Widgets need the application object, so it is created before the test and outlives it.
  QApplication app(argc, argv);
  nrflash::DeviceChangeTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "DeviceChangeTest.moc"
