// SPDX-License-Identifier: MIT
// "连续编程" on the ISP panel, against the simulated chips of --simulate:
// chip after chip is written without a click, the log counts them (a failed
// chip too), unticking the box ends the run after the chip under way, and a
// cancel or a lost link ends it at once.
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "app/CVX81KX_UPGRADEDlg.h"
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
