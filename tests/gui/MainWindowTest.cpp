// SPDX-License-Identifier: MIT
// The main window: start-up, model menu, work modes, file loading and the
// ISP panel's operations against simulated peers on pseudo-terminals.
#include <QApplication>
#include <QMenu>
#include <QComboBox>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTextBlock>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include "app/CVX81KX_UPGRADEDlg.h"
#include "app/CommandLine.h"
#include "app/SimulatedPorts.h"
#include "sim/PtyPeer.h"
#include "tests/support/RecordingNotifier.h"

namespace nrflash {
namespace {

// Drives the real main window through its widgets and checks what the user would see: log lines,
// labels, enabled buttons and messages. Services() supplies recorders in place of dialogs,
// clipboard and desktop, plus fresh settings, and a test then loads a file and clicks. Serial work
// runs in the real engine against a pseudo-terminal, either a silent one or one with a simulated
// chip or download box behind it. The engine works on while events are processed, so tests wait
// with the QTRY macros for a state before they check the log. The recorders belong to the one test
// object and are shared by its windows.
const QString kHex = QStringLiteral(NRFLASH_SOURCE_DIR "/examples/blink/blink.hex");

// Answers in place of the file dialogs. A test sets the answer before it triggers the command, and
// the answer stays in force for later calls, so a second Browse() without a new one gets the same
// path again.
struct FixedFileChooser : FileChooser {
  QString answer;
  QString askedFolder;
  QString folderAnswer;
  QString ChooseFile(const QString& folder) override {
    askedFolder = folder;
    return answer;
  }
  QString ChooseFolder(const QString&) override { return folderAnswer; }
};

// Replaces whatever the file held, which failedLoadsAndVerify uses to change a program behind the
// window's back. The file is closed on return, so the content is written out before the caller
// hands the path on.
QString WriteFile(const QString& path, const QByteArray& content) {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(content);
  return path;
}

// Byte i is i * 7 + seed, cut to eight bits: seed 1 gives 1, 8, 15 and so on, and i = 37 gives
// 260, stored as 4. Two programs of one size with seeds 1 and 5 differ in each byte, so neither
// can pass for the other.
QByteArray Program(int size, int seed) {
  QByteArray b(size, '\0');
  for (int i = 0; i < size; ++i) b[i] = static_cast<char>(i * 7 + seed);
  return b;
}

// Takes ownership of the data it is given, as the unique_ptr deletes the previous object on each
// new call. The pointer is null until something is copied, which lets a test tell "nothing copied"
// from "empty text copied".
struct RecordingClipboard : ClipboardAccess {
  std::unique_ptr<QMimeData> data;
  const QMimeData* MimeData() const override { return data.get(); }
  void SetMimeData(QMimeData* d) override { data.reset(d); }
};

struct RecordingOpener : DesktopOpener {
  QStringList opened;
  void Open(const std::string& target) override { opened << QString::fromStdString(target); }
};

// A pty nobody answers on: the handshake goes on until the user acts.
struct SilentLine {
  int master = -1, slave = -1;
  QString path;
  SilentLine() {
    // O_NOCTTY keeps the pty from becoming the test's controlling terminal. The slave can be
    // opened only after grantpt and unlockpt, so this order matters.
    master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master);
    unlockpt(master);
    path = QString::fromLocal8Bit(ptsname(master));
    // Both ends stay open for the life of the object. If the master were closed, the slave would
    // see a hang-up, and the window would report a failed port instead of waiting in silence. Raw
    // mode turns off echo, line editing and signal characters, so bytes pass unchanged.
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
  }
  ~SilentLine() {
    close(slave);
    close(master);
  }
};

}  // namespace

// The test framework runs all slots on one object, so the recorders and the chooser's answers
// carry over from one test to the next. Services() resets the messages and the settings but not
// the answers, so a test that browses sets its own answer first. The windows get plain pointers to
// these members, which outlive them because each window is local to a slot.
class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  RecordingNotifier notifier_;
  FixedFileChooser files_;
  RecordingClipboard clipboard_;
  RecordingOpener opener_;
  QTemporaryDir settingsDir_;
  std::unique_ptr<QSettings> settings_;

  // Call this once for each window. It empties the message list, so a test's message checks count
  // from its latest call, and a reference window has to be built before the window whose messages
  // are checked. Without a simulation, the port list comes from the enumeration below.
  WindowServices Services(SimulatedPorts* sim = nullptr) {
    notifier_.messages.clear();
    WindowServices s;
    s.notifier = &notifier_;
    s.files = &files_;
    s.clipboard = &clipboard_;
    s.opener = &opener_;
    // One made-up port, so the list does not depend on what is plugged into the machine. Nothing
    // opens it: tests that need a line type a pty's path into the port box instead.
    s.enumerate = [] { return PortEnumeration{{SSerInfo{"/dev/ttyUSB0", "ttyUSB0", "USB (ttyUSB0)", true, "USB"}}, ""}; };
    s.simulation = sim;
    s.isp.replyTimeoutMs = 1500;
    // Each window starts from fresh settings, never the user's.
    settings_ = std::make_unique<QSettings>(settingsDir_.filePath(QStringLiteral("nrflash.ini")), QSettings::IniFormat);
    settings_->clear();
    s.settings = settings_.get();
    return s;
  }

  // Every line the log showed, in the order written, across clears.
  struct LogHistory {
    QStringList lines;
    qsizetype seen = 0;
  };
  // Copies new lines on every change of the document, because a mode switch empties the log and
  // would take earlier lines with it. A log shorter than last time must have been cleared, so
  // counting restarts: after 4 lines, a clear and one new line, 1 < 4 sets seen to 0 and the new
  // line is added. Only growth is noticed; a change of text within a known line is not recorded.
  static void Record(CVX81KX_UPGRADEDlg& w, LogHistory& history) {
    QObject::connect(w.LogView().document(), &QTextDocument::contentsChanged, &w, [&w, &history] {
      const QStringList now = LogLines(w);
      if (now.size() < history.seen) history.seen = 0;
      for (qsizetype i = history.seen; i < now.size(); ++i) history.lines << now[i];
      history.seen = now.size();
    });
  }

  // The stamp is a blank and eight characters, nine in all, so " 14:05:09--> x" becomes "--> x".
  // An empty log gives an empty list, not a list with one empty string, because empty parts are
  // skipped.
  static QStringList LogLines(CVX81KX_UPGRADEDlg& w) {
    QStringList lines = w.LogView().toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString& l : lines) l = l.mid(9);  // drop " HH:MM:SS"
    return lines;
  }

  // Looks at the first run of the line only, so a link further along with its own colour does not
  // matter. The number counts text blocks, while LogLines skips empty ones; the two agree because
  // each log line starts with a stamp. The line must exist.
  static QColor LineColour(CVX81KX_UPGRADEDlg& w, int line) {
    QTextBlock block = w.LogView().document()->findBlockByNumber(line);
    return block.begin().fragment().charFormat().foreground().color();
  }

  // Returns null for an unknown name, and the callers trigger the result directly, so the name has
  // to be in the menu. Only the menu's own entries are searched, not those of submenus.
  static QAction* ModelAction(CVX81KX_UPGRADEDlg& w, const QString& name) {
    for (QAction* a : w.ModelMenu().actions())
      if (a->text() == name) return a;
    return nullptr;
  }

  // Sends the signal a QMenu emits just before it opens, so the check marks are read as the user
  // would find them, even if the window sets them only at that moment. The result is a list so
  // that two marks at once, or none, also fail the comparison.
  static QStringList CheckedModels(CVX81KX_UPGRADEDlg& w) {
    emit w.ModelMenu().aboutToShow();
    QStringList checked;
    for (QAction* a : w.ModelMenu().actions())
      if (a->isChecked()) checked << a->text();
    return checked;
  }

  void LoadExample(CVX81KX_UPGRADEDlg& w) {
    files_.answer = kHex;
    w.Browse();
  }

  // Both engine conditions are needed, since a stopped engine reports Idle while Running() can
  // still be true for a moment. The panel gets its own wait because its buttons may follow the
  // engine a little later. When a wait runs out, the macro records the failure and returns from
  // this helper only, so the calling test goes on with its next line.
  static void WaitIdle(CVX81KX_UPGRADEDlg& w, int ms = 20000) {
    QTRY_VERIFY_WITH_TIMEOUT(w.Engine().Step() == IspStep::Idle && !w.Engine().Running(), ms);
    QTRY_VERIFY_WITH_TIMEOUT(w.IspPanel().ProgramButton().isEnabled(), 2000);
  }

 private slots:
  void startUp() {
    CVX81KX_UPGRADEDlg w(Services());
    QVERIFY(w.IspPanel().isVisibleTo(&w));
    QVERIFY(!w.ProgrammerPanel().isVisibleTo(&w));
    QVERIFY(!w.TouchPanel().isVisibleTo(&w));
    QVERIFY(w.WritePage().isVisibleTo(&w));
    QCOMPARE(LogLines(w), QStringList{QStringLiteral("--> ISP模式！ 此模式可下载程序到目标芯片，请连接串口线！")});
    QCOMPARE(LineColour(w, 0), QColor(255, 0, 0));
    QCOMPARE(w.State().SelectedChipCode, ChipCode{0x417});
    QCOMPARE(w.IspPanel().ModelLabel().text(), QStringLiteral("NR7QKM1003"));
    QCOMPARE(CheckedModels(w), QStringList{QStringLiteral("NR7QKM1003")});
    // The enumerated port carries a path, a short name and a description. The list has to show the
    // short name, not "/dev/ttyUSB0".
    QCOMPARE(w.IspPanel().PortList().currentText(), QStringLiteral("ttyUSB0"));
    QCOMPARE(w.IspPanel().BaudList().currentText(), QStringLiteral("AUTO"));
    QCOMPARE(w.State().CalibrateRc, 1);
    QCOMPARE(w.FileEdit().text(), QStringLiteral("还没有选择文件"));
    QCOMPARE(w.ChecksumLabel().text(), QStringLiteral("校验码：00000000"));
    QVERIFY(w.IspPanel().ProgramButton().isEnabled());
    QVERIFY(!w.IspPanel().CancelButton().isEnabled());
    QVERIFY(w.windowTitle().contains(QStringLiteral("V3.6.0")));
    QCOMPARE(w.minimumSize(), w.maximumSize());  // not resizable
  }

  void choosingAModel() {
    CVX81KX_UPGRADEDlg w(Services());
    LoadExample(w);
    const QStringList logBefore = LogLines(w);
    ModelAction(w, QStringLiteral("NR7QKM1014"))->trigger();
    QCOMPARE(w.State().SelectedChipCode, ChipCode{0x2322});
    QCOMPARE(w.IspPanel().ModelLabel().text(), QStringLiteral("NR7QKM1014"));
    QCOMPARE(CheckedModels(w), QStringList{QStringLiteral("NR7QKM1014")});
    const auto before = w.WritePage().HexEdit().Data();
    const std::vector<std::uint8_t> data(before.begin(), before.end());
    // The page takes the size of the chosen model: 0x8000 is 32768 bytes, against the 0x2000 that
    // tooBigFile finds with the start-up model. All of it must read 0xFF, so nothing of the
    // example loaded before is left on the page.
    QCOMPARE(data.size(), std::size_t{0x8000});
    QVERIFY(std::all_of(data.begin(), data.end(), [](std::uint8_t b) { return b == 0xFF; }));
    QCOMPARE(w.FileEdit().text(), kHex);  // the file stays selected
    QVERIFY(w.State().HasFile());

    // The same model again blanks the page again and changes nothing else.
    w.LoadImageFile();
    // Makes sure the reload has put program bytes on the page. Without it, the 0xFF check after
    // the second trigger would also pass if that trigger blanked nothing.
    QVERIFY(w.WritePage().HexEdit().Data()[0] != 0xFF);
    const QStringList logNow = LogLines(w);
    ModelAction(w, QStringLiteral("NR7QKM1014"))->trigger();
    QCOMPARE(w.WritePage().HexEdit().Data()[0], std::uint8_t{0xFF});
    QCOMPARE(LogLines(w), logNow);
    QCOMPARE(w.State().SelectedChipCode, ChipCode{0x2322});
    Q_UNUSED(logBefore);
  }

  // The mode column is the number of a WorkMode value, cast back in the test. The last column is
  // the number of log lines the switch leaves, which shows that the start-up line was cleared:
  // programmer mode has its one line, touch mode has six.
  void workModes_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<int>("lines");
    QTest::newRow("programmer") << 1 << QStringLiteral("--> 烧录器模式！ 此模式可以下载烧录文件到烧录器，请连接USB线！") << 1;
    QTest::newRow("touch") << 2 << QStringLiteral("--> 触摸开发调试模式!") << 6;
  }
  void workModes() {
    QFETCH(int, mode);
    QFETCH(QString, firstLine);
    QFETCH(int, lines);
    CVX81KX_UPGRADEDlg w(Services());
    w.ModeCommand(static_cast<WorkMode>(mode)).trigger();
    const bool touch = mode == 2;
    QCOMPARE(static_cast<int>(w.State().mode), mode);
    QVERIFY(!w.IspPanel().isVisibleTo(&w));
    QCOMPARE(w.ProgrammerPanel().isVisibleTo(&w), mode == 1);
    QCOMPARE(w.TouchPanel().isVisibleTo(&w), touch);
    QCOMPARE(w.PageTab().isVisibleTo(&w), !touch);
    QCOMPARE(w.FileEdit().isVisibleTo(&w), !touch);
    QCOMPARE(w.BrowseButton().isVisibleTo(&w), !touch);
    QCOMPARE(w.ChecksumLabel().isVisibleTo(&w), !touch);
    QCOMPARE(w.TouchTable().isVisibleTo(&w), touch);
    const QStringList log = LogLines(w);
    QCOMPARE(log.size(), lines);
    QCOMPARE(log.front(), firstLine);
    QCOMPARE(LineColour(w, 0), QColor(255, 0, 0));
    if (lines > 1) QCOMPARE(LineColour(w, 1), QColor(0, 128, 64));

    // The command of the current mode does nothing, not even clear the log.
    w.LogView().AppendLine(LogEntry{std::tm{}, LogColour::Normal, "--> marker"});
    w.ModeCommand(static_cast<WorkMode>(mode)).trigger();
    // The marker makes the difference visible. A switch that ran again would empty the log and
    // leave 1 or 6 lines, where an ignored one leaves 2 or 7.
    QCOMPARE(LogLines(w).size(), lines + 1);

    // And back to ISP.
    w.ModeCommand(WorkMode::Isp).trigger();
    QVERIFY(w.IspPanel().isVisibleTo(&w));
    QVERIFY(w.FileEdit().isVisibleTo(&w));
    QCOMPARE(LogLines(w), QStringList{QStringLiteral("--> ISP模式！ 此模式可下载程序到目标芯片，请连接串口线！")});
  }

  void leavingIspStopsADownload() {
    SilentLine line;
    CVX81KX_UPGRADEDlg w(Services());
    LoadExample(w);
    w.IspPanel().PortList().setEditText(line.path);
    w.IspPanel().ProgramButton().click();
    // The silent line never answers, so the engine stays in this step until the switch. Waiting
    // for it ensures that the port is open and there is a running operation to stop.
    QTRY_COMPARE_WITH_TIMEOUT(w.Engine().Step(), IspStep::Handshake, 2000);
    QVERIFY(w.Link().PortOpen());
    w.ModeCommand(WorkMode::Programmer).trigger();
    // Checked without a wait: the step and the port must already be reset when the mode command
    // returns. Running() may fall a little later, as the engine still has to leave its current
    // call, so that check waits.
    QCOMPARE(w.Engine().Step(), IspStep::Idle);
    QVERIFY(!w.Link().PortOpen());
    QTRY_VERIFY_WITH_TIMEOUT(!w.Engine().Running(), 2000);
    QTRY_COMPARE_WITH_TIMEOUT(LogLines(w), QStringList{QStringLiteral("--> 烧录器模式！ 此模式可以下载烧录文件到烧录器，请连接USB线！")}, 2000);
  }

  // A mode switch while the engine is in one of its pauses (starting an
  // operation, or ending one that failed): the engine's stop line comes
  // first, then the log is emptied for the new mode's line.
  void modeSwitchDuringAnEnginePause_data() {
    QTest::addColumn<bool>("whileFailing");
    QTest::newRow("right after the start") << false;
    QTest::newRow("while a failed operation closes the link") << true;
  }
  void modeSwitchDuringAnEnginePause() {
    QFETCH(bool, whileFailing);
    SilentLine line;
    sim::ChipSimOptions o;
    o.model = kDefaultChipCode;
    // The simulated chip accepts the connection but refuses the erase, which brings the engine to
    // its failure path. The other row uses the silent line and leaves this peer idle.
    o.refuseErase = true;
    auto peer = sim::PtyPeer::StartChip(o);
    QVERIFY(peer);
    CVX81KX_UPGRADEDlg w(Services());
    LoadExample(w);
    w.IspPanel().PortList().setEditText(whileFailing ? QString::fromStdString(peer->SlavePath()) : line.path);
    LogHistory history;
    Record(w, history);
    bool switched = false;
    bool engineWasEnding = false;
    // Notes whether the engine was still running just before the switch. If it had already
    // finished, the test would pass without ever meeting the pause, so engineWasEnding is verified
    // further down.
    auto toProgrammer = [&] {
      switched = true;
      engineWasEnding = w.Engine().Running();
      w.ModeCommand(WorkMode::Programmer).trigger();
    };
    if (whileFailing) {
      // Right behind the failure's first line: the engine is then closing
      // the link, with its stop line still to come.
      QObject::connect(w.LogView().document(), &QTextDocument::contentsChanged, &w, [&] {
        // The flag is set before the timer starts, because the document can change again before
        // the timer fires and would otherwise queue a second switch. The zero timer moves the
        // switch to the next turn of the event loop, so the log is not emptied from within its own
        // change signal.
        if (!switched && LogLines(w).contains(QStringLiteral("-->  擦除Flash失败!"))) {
          switched = true;
          QTimer::singleShot(0, &w, toProgrammer);
        }
      });
      w.IspPanel().ProgramButton().click();
    } else {
      w.IspPanel().ProgramButton().click();
      // Called directly after the click with no event processing in between, so the switch arrives
      // while the engine is still in the pause at the start of the operation.
      toProgrammer();
    }
    QTRY_VERIFY_WITH_TIMEOUT(switched && w.State().mode == WorkMode::Programmer, 20000);
    QVERIFY(engineWasEnding);
    const QString modeLine = QStringLiteral("--> 烧录器模式！ 此模式可以下载烧录文件到烧录器，请连接USB线！");
    QTRY_VERIFY_WITH_TIMEOUT(!w.Engine().Running(), 3000);
    QTRY_COMPARE_WITH_TIMEOUT(LogLines(w), QStringList{modeLine}, 3000);
    QTest::qWait(200);  // nothing of the stopped operation comes after the mode's line
    QCOMPARE(LogLines(w), QStringList{modeLine});
    // The stop line has to be looked up in the history, because the log itself has been emptied
    // for the new mode by now. Exactly one is allowed: a second would mean that both the switch
    // and the failing operation had announced the stop.
    QCOMPARE(history.lines.count(QStringLiteral("--> 停止升级!")), 1);
    QVERIFY2(history.lines.indexOf(QStringLiteral("--> 停止升级!")) < history.lines.indexOf(modeLine),
             qPrintable(history.lines.join('\n')));
    QCOMPARE(w.Engine().Step(), IspStep::Idle);
    QVERIFY(!w.Link().PortOpen());
  }

  void baudList() {
    CVX81KX_UPGRADEDlg w(Services());
    QComboBox& bauds = w.IspPanel().BaudList();
    bauds.setCurrentIndex(bauds.findText(QStringLiteral("115200")));
    // The state holds an index, not the rate: choosing 115200 must store 8. Row 0 must store 0.
    QCOMPARE(w.State().UpgradeBaudIndex, 8);
    bauds.setCurrentIndex(0);
    QCOMPARE(w.State().UpgradeBaudIndex, 0);
  }

  void verifyOrProgramWithoutAFile() {
    CVX81KX_UPGRADEDlg w(Services());
    w.IspPanel().VerifyButton().click();
    QCOMPARE(notifier_.messages, QStringList{QStringLiteral("请先选择要校验的程序文件")});
    w.IspPanel().ProgramButton().click();
    // Messages add up within one window, so the program button's message is the last entry, after
    // the one from the verify button. The two texts differ, which shows that each button makes its
    // own check.
    QCOMPARE(notifier_.messages.last(), QStringLiteral("请先选择文件"));
    QVERIFY(!w.Link().PortOpen());
    QVERIFY(!w.Engine().Running());
  }

  // Each final log line ends in the elapsed time, which changes from run to run, so the last
  // column holds only the fixed beginning. The port decides the route: one name leads to the chip
  // itself, the other to the download box that writes to a target chip.
  void programAndVerifyThroughThePanel_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("verify");
    QTest::addColumn<QString>("lastLine");
    QTest::newRow("program the chip") << QString::fromStdString(SimulatedPorts::kChipName) << false
                                      << QStringLiteral("--> 结束升级，耗时：");
    QTest::newRow("verify with the chip") << QString::fromStdString(SimulatedPorts::kChipName) << true
                                          << QStringLiteral("--> 结束升级，耗时：");
    QTest::newRow("program through the box") << QString::fromStdString(SimulatedPorts::kDownloaderName) << false
                                              << QStringLiteral("--> 写目标芯片完成！耗时：");
  }
  void programAndVerifyThroughThePanel() {
    QFETCH(QString, port);
    QFETCH(bool, verify);
    QFETCH(QString, lastLine);
    SimulatedPorts sim;
    QVERIFY(sim.Start(kDefaultChipCode));
    CVX81KX_UPGRADEDlg w(Services(&sim));
    LoadExample(w);
    const int row = w.IspPanel().PortList().findText(port);
    QVERIFY(row >= 0);
    w.IspPanel().PortList().setCurrentIndex(row);
    // Setting the index from code does not emit activated(), which QComboBox sends only for a
    // user's choice, so it is sent by hand to make the window treat the row as picked.
    emit w.IspPanel().PortList().activated(row);
    (verify ? w.IspPanel().VerifyButton() : w.IspPanel().ProgramButton()).click();
    // Waits for the operation to show before waiting for its end. Otherwise WaitIdle could find
    // the engine still idle from before the click and return at once.
    QTRY_VERIFY_WITH_TIMEOUT(!w.IspPanel().ProgramButton().isEnabled(), 2000);
    QVERIFY(w.IspPanel().CancelButton().isEnabled());
    QVERIFY(!w.BrowseButton().isEnabled());
    WaitIdle(w);
    const QStringList log = LogLines(w);
    QVERIFY2(log.last().startsWith(lastLine), qPrintable(log.join('\n')));
    QVERIFY(!w.Link().PortOpen());
    QVERIFY(notifier_.messages.isEmpty());
    // A verify run writes nothing, so only the program rows compare the flash. The peer that was
    // written to depends on the port, and its flash must equal the loaded image over the full
    // length, since == on the bytes also compares their sizes.
    if (!verify) {
      sim::PtyPeer* peer = port == QString::fromStdString(SimulatedPorts::kChipName) ? sim.Chip() : sim.Downloader();
      QVERIFY(peer->Flash() == w.Bench().Image()->bytes);
    }
  }

  void cancelDuringTheHandshake() {
    SilentLine line;
    CVX81KX_UPGRADEDlg w(Services());
    LoadExample(w);
    w.IspPanel().PortList().setEditText(line.path);
    w.IspPanel().ProgramButton().click();
    QTRY_COMPARE_WITH_TIMEOUT(w.Engine().Step(), IspStep::Handshake, 2000);
    w.IspPanel().CancelButton().click();
    // Three seconds in place of the default twenty: the cancel has to end the handshake itself, as
    // the silent peer will not.
    WaitIdle(w, 3000);
    QCOMPARE(LogLines(w).last(), QStringLiteral("--> 操作已被用户取消!"));
    QCOMPARE(LineColour(w, LogLines(w).size() - 1), QColor(255, 0, 0));
    QVERIFY(!w.Link().PortOpen());
    QTRY_VERIFY_WITH_TIMEOUT(w.Bench().Image() == nullptr, 2000);  // the cancel drops the image
    QVERIFY(!w.IspPanel().CancelButton().isEnabled());
  }

  // A peer that hangs up while the window waits for it: the stop comes at
  // once, with the driver's message and the red stop line; the panel is
  // idle again and the image stays for the next attempt.
  void hangUpInAnyWait_data() {
    // The first column picks the kind of peer and the second names the moment at which it hangs
    // up, in the text form that ParseHangUpPoint reads. The rows cover a wait before any data, one
    // in the middle of the data, and the box's reports.
    QTest::addColumn<bool>("box");
    QTest::addColumn<QString>("point");
    QTest::newRow("chip, handshake wait") << false << QStringLiteral("handshake");
    QTest::newRow("chip, a block") << false << QStringLiteral("block:1");
    QTest::newRow("box, its reports") << true << QStringLiteral("reports");
  }
  void hangUpInAnyWait() {
    QFETCH(bool, box);
    QFETCH(QString, point);
    std::unique_ptr<sim::PtyPeer> peer;
    if (box) {
      sim::DownloaderSimOptions o;
      o.hangUp = sim::ParseHangUpPoint(point.toStdString());
      peer = sim::PtyPeer::StartDownloader(o);
    } else {
      sim::ChipSimOptions o;
      o.hangUp = sim::ParseHangUpPoint(point.toStdString());
      peer = sim::PtyPeer::StartChip(o);
    }
    QVERIFY(peer);
    CVX81KX_UPGRADEDlg w(Services());
    LoadExample(w);
    // A copy of the bytes, not of the pointer, so the comparison at the end would also notice a
    // change made inside the same image object.
    const std::vector<std::uint8_t> image = w.Bench().Image()->bytes;
    w.IspPanel().PortList().setEditText(QString::fromStdString(peer->SlavePath()));
    w.IspPanel().ProgramButton().click();
    // The long bound covers the run up to the hang-up. The three seconds of WaitIdle then start
    // from the hang-up, so they measure only how fast the window reacts.
    QTRY_VERIFY_WITH_TIMEOUT(peer->HungUp(), 20000);
    // Promptly (a generous bound for a busy machine); the box's reports have
    // no reply timeout, and the timeout line must not appear for the others.
    WaitIdle(w, 3000);
    const QStringList log = LogLines(w);
    QCOMPARE(log.last(), QStringLiteral("--> 停止升级!"));
    QCOMPARE(LineColour(w, log.size() - 1), QColor(255, 0, 0));
    // The reply timeout from Services() is 1500 ms and would fit inside the three seconds above,
    // so the time alone cannot tell a noticed hang-up from a timeout. The missing timeout line
    // does.
    QVERIFY(!log.contains(QStringLiteral("--> 芯片无应答，超时!")));
    QCOMPARE(notifier_.messages, QStringList{QString::fromUtf8(kPortDriverFailedMessage)});
    QVERIFY(!w.Link().PortOpen());
    QVERIFY(!w.IspPanel().CancelButton().isEnabled());
    QVERIFY(w.BrowseButton().isEnabled());
    QVERIFY(w.Bench().Image() && w.Bench().Image()->bytes == image);
  }

  // The window's message boxes are shown, not waited for: whatever follows
  // a message (the stop after a failed link) is not held up by it.
  void messageBoxesDoNotBlock() {
    QWidget parent;
    parent.setWindowTitle(QStringLiteral("nrflash"));
    MessageBoxNotifier boxes(&parent);
    // Would a box wait for its OK, this closes it after a while and the
    // test fails instead of hanging.
    QTimer::singleShot(3000, [&] {
      if (QWidget* m = QApplication::activeModalWidget()) m->close();
    });
    boxes.ShowMessage(kPortDriverFailedMessage, kPortDriverFailedCaption);
    // Reached only once ShowMessage has returned. The box must then still be open as a child of
    // the parent; had the call waited for the user, the timer would have closed the box and the
    // checks below would fail.
    QMessageBox* box = parent.findChild<QMessageBox*>();
    QVERIFY(box);
    QVERIFY(box->isVisible());
    QCOMPARE(box->text(), QString::fromUtf8(kPortDriverFailedMessage));
    QCOMPARE(box->windowTitle(), QString::fromUtf8(kPortDriverFailedCaption));
    box->button(QMessageBox::Ok)->click();
    // The box has to be deleted when it is closed, not just hidden, or boxes would pile up under
    // the window. The check waits because the deletion may come in a later turn of the event loop.
    QTRY_VERIFY(parent.findChild<QMessageBox*>() == nullptr);
  }

  void droppedFiles() {
    CVX81KX_UPGRADEDlg w(Services());
    w.DropFiles({QStringLiteral("/tmp/notes.txt"), kHex});
    QCOMPARE(notifier_.messages, QStringList{QStringLiteral("请拖拽HEX/BIN 文件！")});
    QCOMPARE(w.FileEdit().text(), kHex);  // the next file still loads
    QVERIFY(w.Bench().Image() != nullptr);
    QCOMPARE(w.Bench().ProgrammerTag(), FileTag{});  // only the browse sets the tag
  }

  // Dropped files are taken by their name's extension, whatever its case:
  // SDCC's .ihx is HEX; a name that says neither HEX nor BIN is refused.
  void droppedFilesByExtension() {
    QTemporaryDir dir;
    QFile hex(kHex);
    QVERIFY(hex.open(QIODevice::ReadOnly));
    const QByteArray text = hex.readAll();
    CVX81KX_UPGRADEDlg reference(Services());
    reference.DropFiles({kHex});
    // The same text is written under each name below, so an equal checksum shows that the file was
    // read as HEX. Taken as raw bytes, the text would be a different image.
    const std::uint32_t sum = reference.State().ImageChecksum;
    for (const char* name : {"fw.ihx", "FW.IHEX", "Fw.Hex"}) {
      const QString path = WriteFile(dir.filePath(QString::fromLatin1(name)), text);
      CVX81KX_UPGRADEDlg w(Services());
      w.DropFiles({path});
      QVERIFY2(notifier_.messages.isEmpty(), name);
      QCOMPARE(w.FileEdit().text(), path);
      QCOMPARE(w.State().ImageChecksum, sum);
      QVERIFY(w.State().FileIsHex);
    }
    CVX81KX_UPGRADEDlg w(Services());
    // The content is valid HEX, so only the name can cause the refusal: the last extension counts,
    // and here that is "bak".
    w.DropFiles({WriteFile(dir.filePath(QStringLiteral("fw.hex.bak")), text)});
    QCOMPARE(notifier_.messages, QStringList{QStringLiteral("请拖拽HEX/BIN 文件！")});
    QVERIFY(!w.State().HasFile());
  }

  // A file that cannot be read: the message, then on a second line the file
  // and the system's reason.
  void unreadableFileSaysWhichAndWhy() {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.hex"));
    const QString folder = dir.filePath(QStringLiteral("folder.bin"));
    // A folder named like a BIN file gets past any check of the name or of mere existence and
    // fails only when it is opened or read, so the reason differs from that of the missing file.
    QVERIFY(QDir().mkdir(folder));
    const struct {
      QString path;
      const char* reason;
    } cases[] = {{missing, "No such file or directory"}, {folder, "Is a directory"}};
    for (const auto& c : cases) {
      CVX81KX_UPGRADEDlg w(Services());
      files_.answer = c.path;
      w.Browse();
      QCOMPARE(notifier_.messages,
               QStringList{QStringLiteral("读取文件出错!\n%1: %2").arg(c.path, QString::fromLatin1(c.reason))});
      QVERIFY(!w.State().HasFile());
    }
  }

  // What the command line asks for, read before any window exists.
  void commandLine() {
    // Options that take a value must use it up: "offscreen", "fusion" and "en" are not files, so
    // these rows still have one file at most. A second file, an unknown option and a bad value are
    // usage errors. With --help the file column is empty even though a file was given.
    const struct {
      QStringList args;
      CommandLine::Action action;
      QString file;
    } cases[] = {
        {{"nrflash"}, CommandLine::Action::Run, ""},
        {{"nrflash", "fw.ihx"}, CommandLine::Action::Run, "fw.ihx"},
        {{"nrflash", "-platform", "offscreen", "-style", "fusion", "fw.hex"}, CommandLine::Action::Run, "fw.hex"},
        {{"nrflash", "--simulate", "fw.hex", "--lang", "en"}, CommandLine::Action::Run, "fw.hex"},
        {{"nrflash", "-h"}, CommandLine::Action::Help, ""},
        {{"nrflash", "--help", "fw.hex"}, CommandLine::Action::Help, ""},
        {{"nrflash", "-v"}, CommandLine::Action::Version, ""},
        {{"nrflash", "--version"}, CommandLine::Action::Version, ""},
        {{"nrflash", "a.hex", "b.hex"}, CommandLine::Action::UsageError, ""},
        {{"nrflash", "--bogus"}, CommandLine::Action::UsageError, ""},
        {{"nrflash", "--lang", "fr"}, CommandLine::Action::UsageError, ""},
        {{"nrflash", "--speed", "-1"}, CommandLine::Action::UsageError, ""},
    };
    for (const auto& c : cases) {
      const CommandLine parsed = ParseCommandLine(c.args);
      QVERIFY2(parsed.action == c.action, qPrintable(c.args.join(' ')));
      QCOMPARE(parsed.options.file, c.file);
      if (c.action == CommandLine::Action::Help) QVERIFY(parsed.text.contains(QStringLiteral("[FILE]")));
      if (c.action == CommandLine::Action::Version) QCOMPARE(parsed.text, QStringLiteral("nrflash 3.6.0\n"));
    }
  }

  // "nrflash FILE" (the desktop entry's "Open with"): the file loads as the
  // folder button would load it; a relative name is taken from the current
  // folder. A file that cannot be loaded says so as the browse path does.
  void fileOnTheCommandLine() {
    QTemporaryDir dir;
    QFile hex(kHex);
    QVERIFY(hex.open(QIODevice::ReadOnly));
    // Named "blink" like the example, because the programmer tag is made from the file's name and
    // is compared with the reference window's below. The content is the same as well, so checksum,
    // label and last log line must match too.
    const QString ihx = WriteFile(dir.filePath(QStringLiteral("blink.ihx")), hex.readAll());
    CVX81KX_UPGRADEDlg reference(Services());
    LoadExample(reference);

    const CommandLine parsed = ParseCommandLine({QStringLiteral("nrflash"), QStringLiteral("blink.ihx")});
    QVERIFY(parsed.action == CommandLine::Action::Run);
    const QString before = QDir::currentPath();
    {
      CVX81KX_UPGRADEDlg w(Services());
      QDir::setCurrent(dir.path());
      ScheduleStartActions(w, parsed.options);
      // The load is only scheduled, so the temporary folder has to stay the current one until the
      // file shows up here. The full path is expected although the argument was relative. The old
      // folder is restored right afterwards, before other work depends on it.
      QTRY_COMPARE(w.FileEdit().text(), ihx);
      QDir::setCurrent(before);
      QVERIFY(notifier_.messages.isEmpty());
      QCOMPARE(w.State().ImageChecksum, reference.State().ImageChecksum);
      QCOMPARE(w.ChecksumLabel().text(), reference.ChecksumLabel().text());
      QCOMPARE(w.Bench().ProgrammerTag(), reference.Bench().ProgrammerTag());
      QCOMPARE(LogLines(w).last(), LogLines(reference).last());
    }

    const QString missing = dir.filePath(QStringLiteral("gone.hex"));
    CVX81KX_UPGRADEDlg w(Services());
    ScheduleStartActions(w, ParseCommandLine({QStringLiteral("nrflash"), missing}).options);
    QTRY_COMPARE(notifier_.messages.size(), 1);
    QCOMPARE(notifier_.messages.first(), QStringLiteral("读取文件出错!\n%1: No such file or directory").arg(missing));
    QCOMPARE(w.FileEdit().text(), QStringLiteral("还没有选择文件"));
  }

  void checksumLabelAndClipboard() {
    CVX81KX_UPGRADEDlg w(Services());
    LoadExample(w);
    const std::uint32_t sum = w.State().ImageChecksum;
    // The sum is padded to eight hex digits, so 0x1a2b would show as 00001A2B. The label and the
    // clipboard use capitals, while the log line below keeps the lower-case digits.
    QCOMPARE(w.ChecksumLabel().text(), QStringLiteral(" 校验码：%1").arg(sum, 8, 16, QLatin1Char('0')).toUpper());
    QTest::mouseClick(&w.ChecksumLabel(), Qt::LeftButton);
    QVERIFY(clipboard_.data);
    QCOMPARE(clipboard_.data->text(), QStringLiteral("%1").arg(sum, 8, 16, QLatin1Char('0')).toUpper());
    QCOMPARE(LogLines(w).last(), QStringLiteral("--> 程序文件装载成功，校验码为：%1 ").arg(sum, 8, 16, QLatin1Char('0')));
    QCOMPARE(w.Bench().ProgrammerTag(), (FileTag{'b', 'l', 'i', 'n', 'k', 0, 0, 0}));
  }

  // A file that fails to load never becomes the selected one; verify loads
  // the selected file again, so it compares the file as it is now, and
  // starts nothing when the file can no longer be loaded.
  void failedLoadsAndVerify() {
    QTemporaryDir dir;
    const QString good = WriteFile(dir.filePath(QStringLiteral("good.bin")), Program(300, 1));
    // A valid data record with no end record after it: one byte, address 0000, type 00, data 01.
    // Its checksum is right, as 01 + 00 + 00 + 00 + 01 is 02 and 02 + FE is 0 in eight bits, so
    // the missing end is the only thing to complain about.
    const QString bad = WriteFile(dir.filePath(QStringLiteral("bad.hex")), ":0100000001FE\n");
    CVX81KX_UPGRADEDlg w(Services());
    files_.answer = good;
    w.Browse();
    const std::uint32_t sum = w.State().ImageChecksum;
    const QString label = w.ChecksumLabel().text();

    files_.answer = bad;
    w.Browse();
    w.DropFiles({bad});
    // One message from the browse and one from the drop: both ways must refuse the file with the
    // same text and leave the good file, its checksum, label and tag in place.
    QCOMPARE(notifier_.messages, QStringList(2, QStringLiteral("HEX文件缺少结束记录!")));
    QCOMPARE(w.FileEdit().text(), good);
    QCOMPARE(QString::fromStdString(w.State().FilePath), good);
    QCOMPARE(w.State().ImageChecksum, sum);
    QCOMPARE(w.ChecksumLabel().text(), label);
    QCOMPARE(w.Bench().ProgrammerTag(), (FileTag{'g', 'o', 'o', 'd', 0, 0, 0, 0}));

    // The file changes on disk; the box's target holds the new program.
    const QByteArray changed = Program(300, 5);
    WriteFile(good, changed);
    sim::DownloaderSimOptions o;
    o.targetModel = kDefaultChipCode;
    // The box's target holds the seed 5 program, while the window loaded seed 1 earlier. The
    // verify can succeed only if the click reads the file again: the image in memory starts with
    // 1, the file and the target with 5.
    o.targetFlash.assign(changed.begin(), changed.end());
    auto box = sim::PtyPeer::StartDownloader(o);
    QVERIFY(box);
    w.IspPanel().PortList().setEditText(QString::fromStdString(box->SlavePath()));
    w.IspPanel().VerifyButton().click();
    WaitIdle(w);
    QVERIFY2(LogLines(w).last().startsWith(QStringLiteral("--> 目标文件校验码和芯片程序校验码一致，校验成功！")),
             qPrintable(LogLines(w).join('\n')));

    // Gone: nothing starts.
    QFile::remove(good);
    notifier_.messages.clear();
    // A port that would open and stay in the handshake. If the click started an operation in spite
    // of the missing file, Running() or PortOpen() would show it, where an unusable port name
    // could hide it.
    SilentLine line;
    w.IspPanel().PortList().setEditText(line.path);
    w.IspPanel().VerifyButton().click();
    QCOMPARE(notifier_.messages, QStringList{QStringLiteral("读取文件出错!\n%1: No such file or directory").arg(good)});
    QVERIFY(!w.Engine().Running());
    QVERIFY(!w.Link().PortOpen());
  }

  void emptyBinFileChangesNothing() {
    QTemporaryDir dir;
    const QString empty = WriteFile(dir.filePath(QStringLiteral("empty.bin")), QByteArray());
    CVX81KX_UPGRADEDlg w(Services());
    LoadExample(w);
    const ImagePtr image = w.Bench().Image();
    const QString label = w.ChecksumLabel().text();
    const auto before = w.WritePage().HexEdit().Data();
    // A separate copy of the page, so that the comparison after the failed load is made with the
    // bytes as they were and not with the page itself.
    const std::vector<std::uint8_t> data(before.begin(), before.end());
    const QStringList log = LogLines(w);
    files_.answer = empty;
    w.Browse();
    QCOMPARE(notifier_.messages, QStringList{QStringLiteral("程序文件为空!")});
    // Compares the pointers, so the very same image object must still be in place; an equal image
    // loaded afresh would not pass.
    QCOMPARE(w.Bench().Image(), image);
    QCOMPARE(w.ChecksumLabel().text(), label);
    const auto after = w.WritePage().HexEdit().Data();
    QVERIFY(std::vector<std::uint8_t>(after.begin(), after.end()) == data);
    QCOMPARE(w.FileEdit().text(), kHex);
    QCOMPARE(LogLines(w), log);
  }

  // The loader folder chosen in the menu is kept in the settings and used
  // by the next operation: a file of the wrong size starts nothing, a good
  // one is named in the log.
  void loaderFolderSetting() {
    QTemporaryDir dir;
    const QString builtIn = QStringLiteral(NRFLASH_SOURCE_DIR "/resources/loaders/loader_series4.bin");
    SimulatedPorts sim;
    QVERIFY(sim.Start(kDefaultChipCode));
    CVX81KX_UPGRADEDlg w(Services(&sim));
    LoadExample(w);
    const int row = w.IspPanel().PortList().findText(QString::fromStdString(SimulatedPorts::kChipName));
    w.IspPanel().PortList().setCurrentIndex(row);
    emit w.IspPanel().PortList().activated(row);

    files_.folderAnswer = dir.path();
    w.LoaderDirCommand().trigger();
    QCOMPARE(QString::fromStdString(w.LoaderDir().string()), dir.path());
    // 1000 bytes under the name the engine looks for, where 1024 are expected. The message has to
    // give both numbers, so the user can see what is wrong with the file.
    WriteFile(dir.filePath(QStringLiteral("loader_series4.bin")), QByteArray(1000, '\x11'));
    w.IspPanel().ProgramButton().click();
    QCOMPARE(notifier_.messages.size(), 1);
    QVERIFY2(notifier_.messages[0].contains(QStringLiteral("1000")) && notifier_.messages[0].contains(QStringLiteral("1024")),
             qPrintable(notifier_.messages[0]));
    QVERIFY(!w.Engine().Running());

    // QFile::copy does not overwrite an existing file, so the short one has to go before the real
    // loader can take its name.
    QFile::remove(dir.filePath(QStringLiteral("loader_series4.bin")));
    QVERIFY(QFile::copy(builtIn, dir.filePath(QStringLiteral("loader_series4.bin"))));
    w.IspPanel().ProgramButton().click();
    WaitIdle(w);
    QVERIFY2(LogLines(w).contains(QStringLiteral("--> 加载程序：%1/loader_series4.bin").arg(dir.path())),
             qPrintable(LogLines(w).join('\n')));
    QVERIFY(LogLines(w).last().startsWith(QStringLiteral("--> 结束升级，耗时：")));

    // The built-in loaders chosen in the menu win over NRFLASH_LOADER_DIR,
    // which names the folder only while the window has no setting.
    setenv("NRFLASH_LOADER_DIR", qPrintable(dir.path()), 1);
    w.BuiltInLoadersCommand().trigger();
    QVERIFY(w.LoaderDir().empty());
    // Removing the key is not the same as choosing the built-in loaders: that choice is a setting
    // of its own and gave an empty folder above although the variable was set. Only with no
    // setting at all does the variable's folder apply.
    settings_->remove(QString::fromLatin1(kLoaderDirSetting));
    QCOMPARE(QString::fromStdString(w.LoaderDir().string()), dir.path());
    unsetenv("NRFLASH_LOADER_DIR");
  }

  void tooBigFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.bin"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // 0x2001 is 8193 bytes, one more than the 8192 of the start-up model's page, so this is the
    // smallest file that must be refused.
    f.write(QByteArray(0x2001, '\x11'));
    f.close();
    CVX81KX_UPGRADEDlg w(Services());
    LoadExample(w);
    const std::uint32_t before = w.State().ImageChecksum;
    files_.answer = path;
    w.Browse();
    QCOMPARE(notifier_.messages, QStringList{QStringLiteral("程序文件太大，超出芯片FLASH容量!")});
    QCOMPARE(LogLines(w).last(), QStringLiteral("--> 程序文件太大，超出芯片FLASH容量! "));
    // Unlike the failures in failedLoadsAndVerify, this one drops the selected file's name and
    // blanks the page, while the checksum keeps the value from the example loaded before.
    QCOMPARE(w.FileEdit().text(), QStringLiteral("还没有选择文件"));
    QCOMPARE(w.State().ImageChecksum, before);
    QCOMPARE(w.WritePage().HexEdit().Data().size(), std::size_t{0x2000});
    QCOMPARE(w.WritePage().HexEdit().Data()[0], std::uint8_t{0xFF});
  }
};

}  // namespace nrflash

// The application object has to exist before any window is built. The exit status is the number of
// failed tests, so 0 means that all passed.
int main(int argc, char** argv) {
  unsetenv("NRFLASH_LOADER_DIR");  // the tests choose their loaders themselves
  QApplication app(argc, argv);
  nrflash::MainWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "MainWindowTest.moc"
