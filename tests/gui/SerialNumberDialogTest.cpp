// SPDX-License-Identifier: MIT
// "序列号": the dialog shows the kept settings, refuses what cannot be used
// with the reason, and gives back what was entered; the settings survive a
// save and a load.
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "app/SerialNumberDialog.h"

namespace nrflash {

// Fills the dialog's fields, calls accept() and reads the outcome from the result code, the
// problem label and Settings(). A single dialog goes through the refused entries first and a valid
// one last, so a refusal must leave it usable. The accepted settings are then written to an INI
// file and read back.
class SerialNumberDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void refusesWhatCannotBeUsedAndGivesBackTheRest() {
    SerialNumberSettings kept;
    kept.layout = SerialLayout{0x3FF0, 4, SerialFormat::Bcd};
    // The function stands in for a file dialog and returns a fixed path, so the browse button can
    // be pressed without blocking.
    SerialNumberDialog dialog(kept, [](const QString&) { return QStringLiteral("/tmp/line3.serial"); });
    QCOMPARE(dialog.AddressEdit().text(), QStringLiteral("0x3FF0"));
    QCOMPARE(dialog.FormatList().currentIndex(), 2);
    QVERIFY(!dialog.EnabledBox().isChecked());

    struct Case {
      QString address, start, step;
      bool enabled;
      QString counter;
      QString problem;
    };
    // One field is wrong in each row, so the message must name that field. In the last row the
    // format is still BCD, with two digits to a byte: two bytes end at 9999, and 10000 needs a
    // fifth digit.
    const Case cases[] = {
        {QStringLiteral("0xZZ"), QStringLiteral("1"), QStringLiteral("1"), false, {}, QStringLiteral("地址无效：0xZZ")},
        {QStringLiteral("010"), QStringLiteral("x"), QStringLiteral("1"), false, {}, QStringLiteral("起始值无效：x")},
        {QStringLiteral("16"), QStringLiteral("1"), QStringLiteral("0"), false, {}, QStringLiteral("步长无效：0")},
        {QStringLiteral("16"), QStringLiteral("1"), QStringLiteral("1"), true, {}, QStringLiteral("请选择计数文件，它保证序列号不会重复")},
        {QStringLiteral("16"), QStringLiteral("10000"), QStringLiteral("1"), false, {}, QStringLiteral("起始值 10000 超出 2 字节的范围")},
    };
    for (const Case& c : cases) {
      dialog.AddressEdit().setText(c.address);
      dialog.StartEdit().setText(c.start);
      dialog.StepEdit().setText(c.step);
      dialog.EnabledBox().setChecked(c.enabled);
      dialog.CounterEdit().setText(c.counter);
      dialog.WidthBox().setValue(c.problem.contains(QStringLiteral("10000")) ? 2 : 4);
      dialog.accept();
      QCOMPARE(dialog.result(), int(QDialog::Rejected));
      QCOMPARE(dialog.ProblemLabel().text(), c.problem);
    }

    // A leading 0 is a decimal 0, never octal; the browse button fills the counter.
    dialog.AddressEdit().setText(QStringLiteral("010"));
    // Eight digits fill the four BCD bytes exactly.
    dialog.StartEdit().setText(QStringLiteral("20261216"));
    dialog.WidthBox().setValue(4);
    dialog.EnabledBox().setChecked(true);
    // Emptied so that the path found later can only have come from the browse button.
    dialog.CounterEdit().clear();
    QTest::mouseClick(dialog.findChild<QPushButton*>(), Qt::LeftButton);
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const SerialNumberSettings s = dialog.Settings();
    QCOMPARE(s.layout.address, 10u);
    QCOMPARE(s.start, 20261216u);
    QCOMPARE(s.counterFile, QStringLiteral("/tmp/line3.serial"));
    QVERIFY(s.enabled);

    QTemporaryDir dir;
    QSettings file(dir.filePath(QStringLiteral("n.ini")), QSettings::IniFormat);
    s.Save(file);
    // Reads through the same QSettings object, so no sync is needed in between.
    const SerialNumberSettings back = SerialNumberSettings::Load(file);
    QCOMPARE(back.layout.address, s.layout.address);
    QCOMPARE(back.layout.format, SerialFormat::Bcd);
    QCOMPARE(back.start, s.start);
    QCOMPARE(back.counterFile, s.counterFile);
    QVERIFY(back.enabled);
  }
};

}  // namespace nrflash

QTEST_MAIN(nrflash::SerialNumberDialogTest)
#include "SerialNumberDialogTest.moc"
