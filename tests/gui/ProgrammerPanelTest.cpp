// SPDX-License-Identifier: MIT
// The programmer panel in the main window, driven through its widgets,
// against the simulated programmer (in process, and served on a socket).
#include <QApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QAccessible>
#include <QtTest>

#include "app/CVX81KX_UPGRADEDlg.h"
#include "core/ChipCatalog.h"
#include "programmer/SocketBackend.h"
#include "sim/ProgrammerServer.h"
#include "sim/SimulatedProgrammer.h"
#include "tests/support/RecordingNotifier.h"

namespace nrflash {
namespace {

// Drives the window by clicks, key presses and menu actions, then checks both ends of a download:
// what the window shows (buttons, log, progress, messages) and what the simulated peer received
// (image, model, limit, file tag). A test starts a peer, builds a window on it through Window(),
// acts on the panel and waits with the QTRY macros, which keep the event loop running while the
// download proceeds. The backend is declared before the window in each test, so the window is
// destroyed first and does not outlive the pointer it was given.
const QString kHex = QStringLiteral(NRFLASH_SOURCE_DIR "/examples/blink/blink.hex");

// Answers a file request at once with a preset path, so Browse() runs without a modal dialog that
// would block the test. Set answer before calling Browse().
struct FixedFileChooser : FileChooser {
  QString answer;
  QString ChooseFile(const QString&) override { return answer; }
  QString ChooseFolder(const QString&) override { return {}; }
};

}  // namespace

// Qt Test runs the private slots one after another on a single object, so the two members below
// carry over from test to test. Services() clears the messages; files_.answer keeps its last value
// until someone sets it.
class ProgrammerPanelTest : public QObject {
  Q_OBJECT

 private:
  RecordingNotifier notifier_;
  FixedFileChooser files_;

  // Clearing the messages here lets a test compare the whole list with what its own window raised.
  // The window gets plain pointers to the members, which live as long as the test object. The
  // empty port enumeration keeps serial ports of the host machine out of the result.
  WindowServices Services(ProgrammerBackend* programmer) {
    notifier_.messages.clear();
    WindowServices s;
    s.notifier = &notifier_;
    s.files = &files_;
    s.enumerate = [] { return PortEnumeration{}; };
    s.programmer = programmer;
    s.programmerSettings.replyTimeoutMs = 3000;
    return s;
  }

  // The window in programmer mode with the example loaded.
  std::unique_ptr<CVX81KX_UPGRADEDlg> Window(ProgrammerBackend* programmer, bool load = true) {
    // The window has to be shown, because isVisible() on the panel is true only when its ancestors
    // are visible too.
    auto w = std::make_unique<CVX81KX_UPGRADEDlg>(Services(programmer));
    w->show();
    if (load) {
      files_.answer = kHex;
      w->Browse();
    }
    // The file is loaded before the mode is entered. Tests that pass load = false start without an
    // image and can pick their own file later.
    w->ModeCommand(WorkMode::Programmer).trigger();
    return w;
  }

  static QStringList LogLines(CVX81KX_UPGRADEDlg& w) {
    QStringList lines = w.LogView().toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString& l : lines) l = l.mid(9);  // drop " HH:MM:SS"
    return lines;
  }

  // Takes the colour of the first text fragment in the block. The argument is a zero-based block
  // number; it agrees with an index into LogLines() as long as the log holds no empty line, since
  // LogLines() drops those.
  static QColor LineColour(CVX81KX_UPGRADEDlg& w, int line) {
    QTextBlock block = w.LogView().document()->findBlockByNumber(line);
    return block.begin().fragment().charFormat().foreground().color();
  }

  // Both buttons are checked because a running download reverses both: Download disabled, Cancel
  // enabled. The state before a start looks the same as the state after an end, so a test first
  // waits for a sign that the download began, or checks its result as well.
  static bool Idle(CVX81KX_UPGRADEDlg& w) {
    return w.ProgrammerPanel().DownloadButton().isEnabled() && !w.ProgrammerPanel().CancelButton().isEnabled();
  }

  // The click toggles the box, so it must be unticked on entry; ticking is what enables the edit,
  // and a disabled edit would take no keys. The point five pixels from the left edge, at half
  // height, aims at the tick mark and not at the space beside the label.
  static void TypeLimit(CDeviceProgramDlg& panel, const QString& digits) {
    QTest::mouseClick(&panel.LimitBox(), Qt::LeftButton, {}, QPoint(5, panel.LimitBox().height() / 2));
    QTest::keyClicks(&panel.LimitEdit(), digits);
  }

  static sim::ProgrammerSimOptions Options() {
    sim::ProgrammerSimOptions o;
    // Keeps a burn cycle short. One test allows 300 ms for a complete cycle, and a longer step
    // could leave its last lines missing.
    o.burnStepMs = 10;
    return o;
  }

 private slots:
  void panelAfterEnteringTheMode() {
    sim::SimulatedProgrammer programmer;
    QVERIFY(programmer.Start(Options()));
    auto w = Window(&programmer, false);
    CDeviceProgramDlg& p = w->ProgrammerPanel();
    QVERIFY(p.isVisible());
    QCOMPARE(p.TitleLabel().text(), QStringLiteral("烧录器软件下载"));
    QCOMPARE(p.TitleLabel().palette().color(QPalette::WindowText), QColor(255, 255, 0));
    QCOMPARE(p.TitleLabel().palette().color(QPalette::Window), QColor(125, 125, 255));
    QCOMPARE(p.ModelLabel().text(), QStringLiteral("NR7QKM1003"));
    QCOMPARE(p.DownloadButton().text(), QStringLiteral("下载(&D)"));
    QCOMPARE(p.CancelButton().text(), QStringLiteral("取消(&C)"));
    QCOMPARE(p.LimitBox().text(), QStringLiteral("烧录数量限制(&L)"));
    QVERIFY(Idle(*w));
    QVERIFY(p.LimitBox().isEnabled());
    QVERIFY(!p.LimitBox().isChecked());
    QVERIFY(!p.LimitEdit().isEnabled());
    // Every control lies inside the panel, and the panel inside the window.
    for (QWidget* child : p.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      QVERIFY2(p.rect().contains(child->geometry()),
               qPrintable(QStringLiteral("%1 %2,%3 %4x%5 in %6x%7")
                              .arg(QString::fromLatin1(child->metaObject()->className()))
                              .arg(child->x()).arg(child->y()).arg(child->width()).arg(child->height())
                              .arg(p.width()).arg(p.height())));
    }
    QVERIFY(w->centralWidget()->rect().contains(p.geometry()));

    // The model menu names the model on this panel too.
    for (QAction* a : w->ModelMenu().actions())
      if (a->text() == QStringLiteral("NR7QKM1014")) a->trigger();
    QCOMPARE(p.ModelLabel().text(), QStringLiteral("NR7QKM1014"));
  }

  void limitBoxAndEdit() {
    sim::SimulatedProgrammer programmer;
    QVERIFY(programmer.Start(Options()));
    auto w = Window(&programmer);
    CDeviceProgramDlg& p = w->ProgrammerPanel();
    TypeLimit(p, QStringLiteral("5x0-0"));  // only digits go in
    QVERIFY(p.LimitBox().isChecked());
    QVERIFY(p.LimitEdit().isEnabled());
    QCOMPARE(p.LimitEdit().text(), QStringLiteral("500"));
    QVERIFY(w->State().BurnLimitEnabled);
    QCOMPARE(w->State().BurnLimit, 500u);
    // The edit already holds the three digits 500, so five of the nine typed here fit: 12345 goes
    // in and 6789 is dropped.
    QTest::keyClicks(&p.LimitEdit(), QStringLiteral("123456789"));
    QCOMPARE(p.LimitEdit().text(), QStringLiteral("50012345"));  // eight digits at most
    QCOMPARE(w->State().BurnLimit, 50012345u);

    // Enter in the edit does nothing: nothing is started, nothing asked.
    QTest::keyClick(&p.LimitEdit(), Qt::Key_Return);
    QTest::keyClick(&p.LimitEdit(), Qt::Key_Enter);
    QVERIFY(!w->Programmer().engine().Downloading());
    QVERIFY(notifier_.messages.isEmpty());

    // Cleared: the edit empties and closes, the limit is off.
    QTest::mouseClick(&p.LimitBox(), Qt::LeftButton, {}, QPoint(5, p.LimitBox().height() / 2));
    QVERIFY(!p.LimitBox().isChecked());
    QVERIFY(!p.LimitEdit().isEnabled());
    QVERIFY(p.LimitEdit().text().isEmpty());
    QVERIFY(!w->State().BurnLimitEnabled);
    QCOMPARE(w->State().BurnLimit, 0u);

    // Ticked without a number: the download asks for one.
    QTest::mouseClick(&p.LimitBox(), Qt::LeftButton, {}, QPoint(5, p.LimitBox().height() / 2));
    p.DownloadButton().click();
    QCOMPARE(notifier_.messages, QStringList{QStringLiteral("请设置烧录最大次数")});
    QVERIFY(!w->Programmer().engine().Downloading());

    // Leaving and entering the mode resets the limit.
    QTest::keyClicks(&p.LimitEdit(), QStringLiteral("42"));
    w->ModeCommand(WorkMode::Isp).trigger();
    w->ModeCommand(WorkMode::Programmer).trigger();
    QVERIFY(!p.LimitBox().isChecked());
    QVERIFY(p.LimitEdit().text().isEmpty());
    QVERIFY(!p.LimitEdit().isEnabled());
    QVERIFY(!w->State().BurnLimitEnabled);
    QCOMPARE(w->State().BurnLimit, 0u);
  }

  void downloadWithoutAFile() {
    sim::SimulatedProgrammer programmer;
    QVERIFY(programmer.Start(Options()));
    auto w = Window(&programmer, false);
    w->ProgrammerPanel().DownloadButton().click();
    QCOMPARE(notifier_.messages, QStringList{QStringLiteral("请先选择文件")});
    // Gives a report sent by mistake time to arrive; without the wait, a count of zero would prove
    // little.
    QTest::qWait(200);
    QCOMPARE(programmer.Server()->State().reportsIn, 0u);
  }

  void downloadAndBurnCycles() {
    sim::SimulatedProgrammer programmer;
    QVERIFY(programmer.Start(Options()));
    auto w = Window(&programmer);
    CDeviceProgramDlg& p = w->ProgrammerPanel();
    TypeLimit(p, QStringLiteral("500"));
    p.DownloadButton().click();
    // Waiting for the button to go dark first keeps the Idle wait below from passing on the state
    // before the start.
    QTRY_VERIFY_WITH_TIMEOUT(!p.DownloadButton().isEnabled(), 2000);
    QVERIFY(p.CancelButton().isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(Idle(*w), 10000);
    QCOMPARE(LogLines(*w).last(), QStringLiteral("--> 烧录成功!"));
    QVERIFY(notifier_.messages.isEmpty());
    QCOMPARE(w->Progress().maximum(), 136);
    QCOMPARE(w->Progress().value(), 136);

    // One copy of the peer's state, so the checks below all describe the same moment.
    const sim::ProgrammerPeerState s = programmer.Server()->State();
    QVERIFY(s.stored);
    QVERIFY(s.image == w->Bench().Image()->bytes);
    QCOMPARE(s.modelName, std::string("NR7QKM1003"));
    QCOMPARE(s.modelWord, std::uint16_t{0xE808});
    QVERIFY(s.limitOn);
    QCOMPARE(s.limit, 500u);
    // The tag is the file name without its extension, filled with zeros to eight bytes: blink.hex
    // gives five letters and three zeros.
    QCOMPARE(s.fileTag, (FileTag{'b', 'l', 'i', 'n', 'k', 0, 0, 0}));

    // The programmer's burn cycle clears the log and is logged line by line.
    programmer.Server()->TriggerBurnCycle();
    QTRY_COMPARE_WITH_TIMEOUT(LogLines(*w).last(), QStringLiteral("--> 芯片2：烧录完成"), 3000);
    QCOMPARE(LogLines(*w).first(), QStringLiteral("--> 芯片1：开始同步"));
    // Ten lines for the whole cycle, with none left from the download before it, which shows that
    // the log was cleared.
    QCOMPARE(LogLines(*w).size(), 10);

    // In ISP mode the programmer's reports wait; back in programmer mode
    // they are logged.
    w->ModeCommand(WorkMode::Isp).trigger();
    programmer.Server()->TriggerBurnCycle();
    QTest::qWait(300);
    // The cycle has ended by now, yet its lines are held back: the ten lines of the previous cycle
    // are gone and a single line stands in the log.
    QCOMPARE(LogLines(*w).size(), 1);
    w->ModeCommand(WorkMode::Programmer).trigger();
    // No wait here: the held reports are logged within the mode switch itself. The count is ten
    // again, so the line seen in ISP mode is gone as well.
    QCOMPARE(LogLines(*w).size(), 10);
    QCOMPARE(LogLines(*w).last(), QStringLiteral("--> 芯片2：烧录完成"));
  }

  // A screen reader's Toggle action ticks the box as a click does: the edit
  // opens and the download carries the limit.
  void limitTickedThroughItsAccessibleAction() {
    sim::SimulatedProgrammer programmer;
    QVERIFY(programmer.Start(Options()));
    auto w = Window(&programmer);
    CDeviceProgramDlg& p = w->ProgrammerPanel();
    // The action involves no mouse event, so this passes only if the edit and the limit follow the
    // state of the box and not the mouse.
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(&p.LimitBox());
    QVERIFY(box && box->actionInterface());
    box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QVERIFY(p.LimitBox().isChecked());
    QVERIFY(p.LimitEdit().isEnabled());
    QTest::keyClicks(&p.LimitEdit(), QStringLiteral("9"));
    p.DownloadButton().click();
    QTRY_VERIFY_WITH_TIMEOUT(!p.DownloadButton().isEnabled(), 2000);
    QTRY_VERIFY_WITH_TIMEOUT(Idle(*w), 10000);
    QCOMPARE(LogLines(*w).last(), QStringLiteral("--> 烧录成功!"));
    QVERIFY(programmer.Server()->State().limitOn);
    QCOMPARE(programmer.Server()->State().limit, 9u);

    box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());  // and clears it
    QVERIFY(!p.LimitEdit().isEnabled());
    QVERIFY(p.LimitEdit().text().isEmpty());
    QVERIFY(!w->State().BurnLimitEnabled);
  }

  // The buttons follow the download, not the limit box, and not the mode.
  void runningDownloadKeepsItsButtons() {
    sim::ProgrammerSimOptions o = Options();
    o.reportIntervalUs = 8000;  // slow enough to act during it
    sim::SimulatedProgrammer programmer;
    QVERIFY(programmer.Start(o));
    auto w = Window(&programmer);
    CDeviceProgramDlg& p = w->ProgrammerPanel();
    TypeLimit(p, QStringLiteral("7"));
    p.DownloadButton().click();
    // The box must be clicked while blocks are still going out, so the test waits for the data
    // step and not just for the disabled button.
    QTRY_VERIFY_WITH_TIMEOUT(w->Programmer().engine().DownloadStep() == ProgrammerStep::Data, 3000);
    // This click unticks the box. The limit of 7 was taken at the start, so the peer must still
    // end up with 7.
    QTest::mouseClick(&p.LimitBox(), Qt::LeftButton, {}, QPoint(5, p.LimitBox().height() / 2));
    QVERIFY(!p.DownloadButton().isEnabled());
    QVERIFY(p.CancelButton().isEnabled());

    w->ModeCommand(WorkMode::Isp).trigger();
    QTest::qWait(100);
    w->ModeCommand(WorkMode::Programmer).trigger();
    QVERIFY(!p.DownloadButton().isEnabled());
    QVERIFY(p.CancelButton().isEnabled());
    p.DownloadButton().click();  // disabled: nothing
    QTRY_VERIFY_WITH_TIMEOUT(Idle(*w), 20000);
    QCOMPARE(LogLines(*w).last(), QStringLiteral("--> 烧录成功!"));
    // The limit sent is the one set when the download started.
    QCOMPARE(programmer.Server()->State().limit, 7u);
  }

  void cancelDuringTheDownload() {
    sim::ProgrammerSimOptions o = Options();
    o.reportIntervalUs = 5000;
    sim::SimulatedProgrammer programmer;
    QVERIFY(programmer.Start(o));
    auto w = Window(&programmer);
    w->ProgrammerPanel().DownloadButton().click();
    // Past block 10 the transfer is well under way, so the cancel meets a partly sent image and
    // not the opening steps.
    QTRY_VERIFY_WITH_TIMEOUT(w->Programmer().engine().DataBlockIndex() > 10, 3000);
    w->ProgrammerPanel().CancelButton().click();
    // Checked without a wait: the cancel has to reset the buttons and the engine before click()
    // returns.
    QVERIFY(Idle(*w));
    QCOMPARE(w->Programmer().engine().DownloadStep(), ProgrammerStep::Idle);
    // Leaves time for reports still on their way; even then the peer must not count the partial
    // image as stored.
    QTest::qWait(200);
    QVERIFY(!programmer.Server()->State().stored);
    QVERIFY(!LogLines(*w).contains(QStringLiteral("--> 烧录成功!")));
    // The reader stays: a second download uses the same programmer.
    QVERIFY(w->Programmer().ReaderRunning());
    w->ProgrammerPanel().DownloadButton().click();
    // The peer stores the image before the window has necessarily seen the end, so the two sides
    // are waited for one after the other.
    QTRY_VERIFY_WITH_TIMEOUT(programmer.Server()->State().stored, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(Idle(*w), 2000);
  }

  // A file loaded during a download does not change what it sends.
  void loadDuringADownload() {
    QTemporaryDir dir;
    const QString other = dir.filePath(QStringLiteral("other.bin"));
    QFile f(other);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(0x1000, '\x5A'));
    // Closing writes out the buffered bytes; the window opens the file by its path later and must
    // find all 0x1000 of them.
    f.close();

    sim::ProgrammerSimOptions o = Options();
    o.reportIntervalUs = 4000;
    sim::SimulatedProgrammer programmer;
    QVERIFY(programmer.Start(o));
    auto w = Window(&programmer);
    // Kept for the last check, because Image() returns the newly loaded file once Browse() has
    // run.
    const ImagePtr first = w->Bench().Image();
    w->ProgrammerPanel().DownloadButton().click();
    QTRY_VERIFY_WITH_TIMEOUT(w->Programmer().engine().DataBlockIndex() > 5, 3000);
    files_.answer = other;
    w->Browse();
    // Shows that the second file was loaded while the first was being sent. If the load had been
    // refused, the final comparison would pass without testing anything.
    QVERIFY(w->Bench().Image() != first);
    QTRY_VERIFY_WITH_TIMEOUT(Idle(*w), 20000);
    QCOMPARE(LogLines(*w).last(), QStringLiteral("--> 烧录成功!"));
    QVERIFY(programmer.Server()->State().image == first->bytes);
  }

  // After the ISP cancel released the image, the download loads the file
  // again; a file that no longer loads starts nothing.
  void downloadAfterTheImageWasReleased() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fw.bin"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(0x800, '\x3C'));
    f.close();
    sim::SimulatedProgrammer programmer;
    QVERIFY(programmer.Start(Options()));
    auto w = Window(&programmer, false);
    // The release is reached through ISP mode: load there, cancel, and wait until the bench has no
    // image. The path of the file is still known, and the download uses it to load again.
    w->ModeCommand(WorkMode::Isp).trigger();
    files_.answer = path;
    w->Browse();
    w->CancelClicked();
    QTRY_VERIFY_WITH_TIMEOUT(w->Bench().Image() == nullptr, 2000);
    w->ModeCommand(WorkMode::Programmer).trigger();
    w->ProgrammerPanel().DownloadButton().click();
    QTRY_VERIFY_WITH_TIMEOUT(programmer.Server()->State().stored, 10000);
    // The file has 0x800 bytes and the image 0x2000. Offsets 0 to 0x7FF hold the file's 0x3C, and
    // from 0x800 on the image is filled with 0xFF, so the checks sit on either side of that
    // border.
    QCOMPARE(programmer.Server()->State().image.size(), std::size_t{0x2000});
    QCOMPARE(programmer.Server()->State().image[0x7FF], std::uint8_t{0x3C});
    QCOMPARE(programmer.Server()->State().image[0x800], std::uint8_t{0xFF});
    QTRY_VERIFY_WITH_TIMEOUT(Idle(*w), 2000);

    w->ModeCommand(WorkMode::Isp).trigger();
    w->CancelClicked();
    QTRY_VERIFY_WITH_TIMEOUT(w->Bench().Image() == nullptr, 2000);
    // Removed only after the image was released, so the next download has to read the file and
    // cannot fall back on a copy in memory.
    QVERIFY(QFile::remove(path));
    w->ModeCommand(WorkMode::Programmer).trigger();
    // The count already includes the first download, so the test compares with this value and not
    // with zero.
    const std::uint64_t before = programmer.Server()->State().reportsIn;
    w->ProgrammerPanel().DownloadButton().click();
    QCOMPARE(notifier_.messages, QStringList{QStringLiteral("读取文件出错!\n%1: No such file or directory").arg(path)});
    QTest::qWait(300);
    QCOMPARE(programmer.Server()->State().reportsIn, before);
    QVERIFY(Idle(*w));
  }

  // A model chosen after the file was loaded: the download loads the file
  // again for it and stores that model's word and image length.
  void downloadAfterAModelChange() {
    sim::SimulatedProgrammer programmer;
    QVERIFY(programmer.Start(Options()));
    auto w = Window(&programmer);
    QCOMPARE(w->Bench().Image()->bytes.size(), std::size_t{FlashCapacityOf(kDefaultChipCode)});
    // The loop runs to the end, so the last model with a different capacity is taken. A different
    // capacity matters because the image length then shows whether the file was loaded again.
    const ChipModel* other = nullptr;
    for (const ChipModel& m : ChipCatalog())
      if (FlashCapacityOf(m.code) != FlashCapacityOf(kDefaultChipCode)) other = &m;
    QVERIFY(other != nullptr);
    // The name is passed together with its length, so it need not end in a zero byte.
    w->SelectChipByCommand(other->code, QString::fromUtf8(other->DisplayName.data(),
                                                          static_cast<qsizetype>(other->DisplayName.size())));
    w->ProgrammerPanel().DownloadButton().click();
    QTRY_VERIFY_WITH_TIMEOUT(programmer.Server()->State().stored, 10000);
    const sim::ProgrammerPeerState s = programmer.Server()->State();
    QCOMPARE(s.modelWord, other->ProgrammerModelWord);
    QCOMPARE(s.modelName, std::string(other->DisplayName));
    QCOMPARE(s.image.size(), std::size_t{FlashCapacityOf(other->code)});
    QVERIFY(s.image == w->Bench().Image()->bytes);
    QTRY_VERIFY_WITH_TIMEOUT(Idle(*w), 2000);
  }

  void unplugMidDownloadOverTheSocket() {
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("p")).toStdString();
    sim::ProgrammerSimOptions o = Options();
    // The peer drops the connection at block 60, in the middle of the data.
    o.unplugAt = sim::ParseProgrammerStep("block:60");
    // The server has to listen on the path before the window's backend tries to connect to it.
    auto server = sim::ProgrammerServer::Listen(o, path);
    QVERIFY(server);
    SocketBackend backend(path);
    auto w = Window(&backend);
    w->ProgrammerPanel().DownloadButton().click();
    QTRY_VERIFY_WITH_TIMEOUT(Idle(*w) && !w->Programmer().engine().Downloading(), 5000);
    QCOMPARE(LogLines(*w).last(), QStringLiteral("--> 烧录器断开连接，下载失败!"));
    QCOMPARE(LineColour(*w, LogLines(*w).size() - 1), QColor(255, 0, 0));
    // An unplug ends the reader, unlike a cancel, which leaves it running for the next download.
    QVERIFY(!w->Programmer().ReaderRunning());
    QVERIFY(!server->State().stored);

    // Plugged in again: the next download finds it and starts a new reader.
    w->ProgrammerPanel().DownloadButton().click();
    QTRY_VERIFY_WITH_TIMEOUT(server->State().stored, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(LogLines(*w).last(), QStringLiteral("--> 烧录成功!"), 2000);
    QVERIFY(w->Programmer().ReaderRunning());
  }

  void noProgrammer() {
    // Nothing listens on this path, so the connection fails inside the click and the checks below
    // need no wait.
    SocketBackend backend("/nonexistent/nrflash-programmer");
    auto w = Window(&backend);
    w->ProgrammerPanel().DownloadButton().click();
    QCOMPARE(LogLines(*w).last(), QStringLiteral("--> 未检测到烧录器， 请检查烧录器是否已连接电脑！"));
    QCOMPARE(LineColour(*w, LogLines(*w).size() - 1), QColor(255, 0, 0));
    QVERIFY(Idle(*w));
    QVERIFY(!w->Programmer().engine().Downloading());
  }

  // What the device monitor reports: arrival, and removal during a download.
  void arrivalAndRemoval() {
    sim::ProgrammerSimOptions o = Options();
    o.reportIntervalUs = 5000;
    sim::SimulatedProgrammer programmer;
    QVERIFY(programmer.Start(o));
    auto w = Window(&programmer);
    // Called directly in place of a device event, so the test depends on no real hardware.
    w->Programmer().ProgrammerArrived();
    QCOMPARE(LogLines(*w).last(), QStringLiteral("--> 烧录器连接成功..."));
    w->ProgrammerPanel().DownloadButton().click();
    QTRY_VERIFY_WITH_TIMEOUT(w->Programmer().engine().DataBlockIndex() > 3, 3000);
    w->Programmer().ProgrammerRemoved();
    // The removal writes two lines in a fixed order, first the disconnection and then the failed
    // download. Without a running download the second would have no cause.
    const QStringList log = LogLines(*w);
    QCOMPARE(log.mid(log.size() - 2), (QStringList{QStringLiteral("--> 烧录器断开连接..."),
                                                  QStringLiteral("--> 烧录器断开连接，下载失败!")}));
    QVERIFY(Idle(*w));
    // The buttons are free at once, but the reader may take a moment to stop, hence the wait.
    QTRY_VERIFY_WITH_TIMEOUT(!w->Programmer().ReaderRunning(), 2000);
  }
};

}  // namespace nrflash

// The QApplication must exist before any widget is made. qExec returns the number of failed tests,
// so the process exits with zero only when all pass.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  nrflash::ProgrammerPanelTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "ProgrammerPanelTest.moc"
