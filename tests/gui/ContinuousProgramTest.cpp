// SPDX-License-Identifier: MIT
// "连续编程" on the ISP panel, against the simulated chips of --simulate:
// chip after chip is written without a click, the log counts them (a failed
// chip too), unticking the box ends the run after the chip under way, and a
// cancel or a lost link ends it at once.
#include <QFile>
#include <QSettings>
#include <set>
#include <QTemporaryDir>
#include <QtTest>

#include "app/CVX81KX_UPGRADEDlg.h"
#include "app/SerialNumberSettings.h"
#include "app/SimulatedPorts.h"
#include "tests/support/RecordingNotifier.h"

namespace nrflash {
namespace {

struct FixedFileChooser : FileChooser {
  QString answer = QStringLiteral(NRFLASH_SOURCE_DIR "/examples/blink/blink.hex");
  QString ChooseFile(const QString&) override { return answer; }
  QString ChooseFolder(const QString&) override { return {}; }
};

QStringList LogLines(CVX81KX_UPGRADEDlg& w) {
  QStringList lines = w.LogView().toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  for (QString& l : lines) l = l.mid(9);  // drop " HH:MM:SS"
  return lines;
}

bool Shows(CVX81KX_UPGRADEDlg& w, const QString& line) { return LogLines(w).contains(line); }

// What became of each chip, for a failure message.
QByteArray Describe(const std::vector<sim::ChipFate>& fates) {
  QByteArray out;
  for (const sim::ChipFate& f : fates) {
    out += QByteArray("chip ") + QByteArray::number(f.number) + ": handshakes " +
           QByteArray::number(qulonglong(f.counters.handshakesAnswered)) + ", frames " +
           QByteArray::number(qulonglong(f.counters.framesReceived)) + ", blocks " +
           QByteArray::number(qulonglong(f.counters.blocksWritten)) + ", sessions ended " +
           QByteArray::number(qulonglong(f.counters.sessionsEnded)) + ", bytes in " +
           QByteArray::number(qulonglong(f.counters.bytesIn)) + ", unpowered " +
           QByteArray::number(qulonglong(f.counters.bytesUnpowered)) + (f.hungUp ? ", hung up" : "") + "\n";
  }
  return out;
}

}  // namespace

class ContinuousProgramTest : public QObject {
  Q_OBJECT

 private:
  RecordingNotifier notifier_;
  FixedFileChooser files_;
  QTemporaryDir settingsDir_;
  std::unique_ptr<QSettings> settings_;

  WindowServices Services(SimulatedPorts* sim) {
    WindowServices s;
    s.notifier = &notifier_;
    s.files = &files_;
    s.enumerate = [] { return PortEnumeration{{}, ""}; };
    s.simulation = sim;
    settings_ = std::make_unique<QSettings>(settingsDir_.filePath(QStringLiteral("nrflash.ini")), QSettings::IniFormat);
    settings_->clear();
    s.settings = settings_.get();
    return s;
  }

  static void UseSimulatedChip(CVX81KX_UPGRADEDlg& w) {
    const int row = w.IspPanel().PortList().findText(QString::fromStdString(SimulatedPorts::kChipName));
    QVERIFY(row >= 0);
    w.IspPanel().PortList().setCurrentIndex(row);
    emit w.IspPanel().PortList().activated(row);
  }

 private slots:
  void threeChipsInARowThenUntickStopsAfterTheChipUnderWay() {
    SimulatedPorts sim;
    QVERIFY(sim.Start(kDefaultChipCode));
    CVX81KX_UPGRADEDlg w(Services(&sim));
    w.show();
    w.BrowseButton().click();
    QVERIFY(w.Bench().Image());
    UseSimulatedChip(w);
    QCheckBox& box = w.IspPanel().ContinuousBox();
    QCOMPARE(box.text(), QStringLiteral("连续编程(&N)"));
    QTest::mouseClick(&box, Qt::LeftButton);
    QVERIFY(box.isChecked());

    w.IspPanel().ProgramButton().click();
    // Generous bounds: ways out if it never comes, not speed checks.
    QTRY_VERIFY_WITH_TIMEOUT(Shows(w, QStringLiteral("--> 连续编程：合格 2 片，失败 0 片")), 60000);
    // The third chip's handshake is already running; the box stays usable.
    QVERIFY(box.isEnabled());
    QTest::mouseClick(&box, Qt::LeftButton);
    QVERIFY(!box.isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(Shows(w, QStringLiteral("--> 连续编程：合格 3 片，失败 0 片")), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!w.Engine().Running() && w.IspPanel().ProgramButton().isEnabled(), 5000);
    // No fourth handshake follows.
    QTest::qWait(SimulatedPorts::kChipChangeMs * 3);
    QVERIFY(!w.Engine().Running());
    QCOMPARE(LogLines(w).last(), QStringLiteral("--> 连续编程：合格 3 片，失败 0 片"));
    QVERIFY(notifier_.messages.isEmpty());

    // Three different chips hold the image.
    const std::vector<sim::ChipFate> fates = sim.ChipSupply()->Fates();
    QVERIFY2(fates.size() == 3, Describe(fates).constData());
    for (std::size_t i = 0; i < fates.size(); ++i) {
      QCOMPARE(fates[i].number, static_cast<int>(i + 1));
      QVERIFY(fates[i].flash == w.Bench().Image()->bytes);
      QCOMPARE(fates[i].counters.handshakesAnswered, std::uint64_t{1});
    }
  }

  // Without the box, a program writes one chip and the log has no count.
  void withoutTheBoxOneChipOnly() {
    SimulatedPorts sim;
    QVERIFY(sim.Start(kDefaultChipCode));
    CVX81KX_UPGRADEDlg w(Services(&sim));
    w.BrowseButton().click();
    UseSimulatedChip(w);
    w.IspPanel().ProgramButton().click();
    QTRY_VERIFY_WITH_TIMEOUT(Shows(w, QStringLiteral("--> 写目标芯片完成！")), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!w.Engine().Running(), 5000);
    QTest::qWait(SimulatedPorts::kChipChangeMs * 3);
    QVERIFY(!w.Engine().Running());
    QVERIFY(!LogLines(w).join('\n').contains(QStringLiteral("连续编程")));
    QVERIFY2(sim.ChipSupply()->Fates().size() == 1, Describe(sim.ChipSupply()->Fates()).constData());
  }

  // A cancel ends the run at once: no next handshake, no count for the
  // cancelled chip.
  // A chip that fails (its erase refused) is counted and the run goes on;
  // a line that hangs up under a chip fails it and ends the run.
  void aFailedChipIsCountedAndALostLinkEndsTheRun() {
    notifier_.messages.clear();
    std::vector<sim::ChipProfile> chips(4);
    chips[1].refuseErase = true;
    chips[2].hangUp = sim::HangUpPoint{sim::HangUpPoint::Step::Loader, 0};
    SimulatedPorts sim;
    sim.SetChips(chips);
    QVERIFY(sim.Start(kDefaultChipCode));
    CVX81KX_UPGRADEDlg w(Services(&sim));
    w.BrowseButton().click();
    UseSimulatedChip(w);
    w.IspPanel().ContinuousBox().setChecked(true);
    w.IspPanel().ProgramButton().click();
    QTRY_VERIFY_WITH_TIMEOUT(Shows(w, QStringLiteral("--> 连续编程：合格 1 片，失败 1 片")), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(Shows(w, QStringLiteral("--> 连续编程：合格 1 片，失败 2 片")), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!w.Engine().Running() && w.IspPanel().ProgramButton().isEnabled(), 10000);
    // No handshake after the lost link: the fourth chip is never asked for.
    QTest::qWait(SimulatedPorts::kChipChangeMs * 3);
    QVERIFY(!w.Engine().Running());
    QCOMPARE(sim.ChipSupply()->Fates().size(), std::size_t{3});
    // The hang-up was told once; the port was not tried again.
    QCOMPARE(notifier_.messages, QStringList{QString::fromUtf8(kPortDriverFailedMessage)});
  }

  // With serial numbers on ("序列号"), every chip of the run gets the next
  // number from the counter file, in its flash; the panel shows the next one.
  // A damaged counter starts no run.
  void serialNumbersFromTheCounterFile() {
    notifier_.messages.clear();
    SimulatedPorts sim;
    sim.SetChips(std::vector<sim::ChipProfile>(3));
    QVERIFY(sim.Start(kDefaultChipCode));
    CVX81KX_UPGRADEDlg w(Services(&sim));
    const QString counter = settingsDir_.filePath(QStringLiteral("line.serial"));
    SerialNumberSettings serials;
    serials.enabled = true;
    serials.layout = SerialLayout{0x1000, 2, SerialFormat::Le};
    serials.start = 500;
    serials.counterFile = counter;
    serials.Save(*settings_);
    w.BrowseButton().click();
    UseSimulatedChip(w);
    w.IspPanel().ContinuousBox().setChecked(true);
    w.IspPanel().ProgramButton().click();
    QTRY_VERIFY_WITH_TIMEOUT(Shows(w, QStringLiteral("--> 连续编程：合格 3 片，失败 0 片")), 60000);
    // The fourth handshake waits for a chip that never comes (between two
    // chips "取消" is briefly disabled, and a click then does nothing).
    QTRY_COMPARE_WITH_TIMEOUT(w.Engine().Step(), IspStep::Handshake, 5000);
    w.IspPanel().CancelButton().click();
    QTRY_VERIFY_WITH_TIMEOUT(!w.Engine().Running(), 5000);
    QCOMPARE(w.IspPanel().NextSerialLabel().text(), QStringLiteral("下一个序列号：503"));
    std::set<int> inFlash;
    for (const sim::ChipFate& f : sim.ChipSupply()->Fates()) inFlash.insert(f.flash[0x1000] | f.flash[0x1001] << 8);
    QCOMPARE(inFlash, (std::set<int>{500, 501, 502}));
    QFile file(counter);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("\nnext=503\n"));
    file.close();

    // A damaged counter: told, and no handshake starts.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("next=7\n");
    file.close();
    w.IspPanel().ProgramButton().click();
    QCOMPARE(notifier_.messages.size(), 1);
    QVERIFY(notifier_.messages.at(0).contains(QStringLiteral("is damaged")));
    QVERIFY2(!w.Engine().Running(), qPrintable(LogLines(w).join(QLatin1Char('\n'))));
  }

  void cancelEndsTheRun() {
    SimulatedPorts sim;
    QVERIFY(sim.Start(kDefaultChipCode));
    CVX81KX_UPGRADEDlg w(Services(&sim));
    w.BrowseButton().click();
    UseSimulatedChip(w);
    w.IspPanel().ContinuousBox().setChecked(true);
    w.IspPanel().ProgramButton().click();
    QTRY_VERIFY_WITH_TIMEOUT(Shows(w, QStringLiteral("--> 连续编程：合格 1 片，失败 0 片")), 60000);
    // The next chip is not powered yet: its handshake runs.
    QTRY_COMPARE_WITH_TIMEOUT(w.Engine().Step(), IspStep::Handshake, 5000);
    w.IspPanel().CancelButton().click();
    QTRY_VERIFY_WITH_TIMEOUT(!w.Engine().Running(), 5000);
    QTest::qWait(SimulatedPorts::kChipChangeMs * 3);
    QVERIFY(!w.Engine().Running());
    QCOMPARE(LogLines(w).last(), QStringLiteral("--> 操作已被用户取消!"));
  }
};

}  // namespace nrflash

QTEST_MAIN(nrflash::ContinuousProgramTest)
#include "ContinuousProgramTest.moc"
