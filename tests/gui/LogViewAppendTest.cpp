// SPDX-License-Identifier: MIT
// Lines in the log: text and stamp, colour and font per line, always at the
// end whatever the user selected, the view following the newest line, and
// lines logged from another thread.
#include <thread>

#include <QFontDatabase>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTime>

#include "tests/gui/LogViewTestSupport.h"
#include "tests/gui/LogViewTests.h"

namespace nrflash::test {

namespace {

const QColor kRed(255, 0, 0);
const QColor kGreen(0, 128, 64);

// Every run of line `n` is in `colour`, 9 points, the log face, plain.
void VerifyLineLook(const CRichEditCtrlEx& log, int n, const QColor& colour) {
  const QList<QTextCharFormat> formats = LineFormats(log, n);
  QVERIFY2(!formats.isEmpty(), qPrintable(QString("line %1 is empty").arg(n)));
  for (const QTextCharFormat& format : formats) {
    QCOMPARE(format.foreground().color(), colour);
    QCOMPARE(format.fontPointSize(), 9.0);
    QCOMPARE(format.fontFamilies().toStringList().value(0), CRichEditCtrlEx::LogFontFamily());
    QCOMPARE(format.fontWeight(), int{QFont::Normal});
    QVERIFY(!format.fontItalic());
    QVERIFY(!format.fontUnderline());
  }
}

// The painted area of line `n`, in viewport pixels.
QRect LineRect(const CRichEditCtrlEx& log, int n) {
  const QTextBlock block = Line(log, n);
  QTextCursor first(block);
  QTextCursor last(block);
  last.movePosition(QTextCursor::EndOfBlock);
  return log.cursorRect(first).united(log.cursorRect(last));
}

}  // namespace

class LogViewAppendTest : public QObject {
  Q_OBJECT

 private slots:
  void linesKeepTheirColourAndFont() {
    ShownLog log(CRichEditCtrlEx::ModeLog);
    QVERIFY(log.Show());
    FixedLogger logger(*log);
    logger.Red("-->连接已断开,串口关闭!");
    logger.Line("--> 程序文件装载成功");
    logger.Line("");

    QCOMPARE(log->document()->blockCount(), 4);
    QCOMPARE(Line(*log, 0).text(), QString(" 14:05:09-->连接已断开,串口关闭!"));
    QCOMPARE(Line(*log, 1).text(), QString(" 14:05:09--> 程序文件装载成功"));
    QCOMPARE(Line(*log, 2).text(), QString(" 14:05:09"));  // an empty message: the stamp alone
    QCOMPARE(Line(*log, 3).text(), QString());
    VerifyLineLook(*log, 0, kRed);
    VerifyLineLook(*log, 1, kGreen);
    VerifyLineLook(*log, 2, kGreen);
    QVERIFY(QFontDatabase::writingSystems(CRichEditCtrlEx::LogFontFamily()).contains(QFontDatabase::SimplifiedChinese));

    // And as painted: red glyph pixels on the first line only, green on the second only.
    const QImage image = log->viewport()->grab().toImage();
    QVERIFY(CountColour(image, LineRect(*log, 0), kRed) > 0);
    QCOMPARE(CountColour(image, LineRect(*log, 0), kGreen), 0);
    QVERIFY(CountColour(image, LineRect(*log, 1), kGreen) > 0);
    QCOMPARE(CountColour(image, LineRect(*log, 1), kRed), 0);
  }

  void appendStampsTheLocalTime_data() {
    QTest::addColumn<QString>("message");
    QTest::newRow("message") << QString("--> 开始编程");
    QTest::newRow("empty message") << QString();
    // Longer than a Logger message may be: a caller's own text is not cut.
    QTest::newRow("long message") << QString(400, QChar(u'字'));
  }

  void appendStampsTheLocalTime() {
    QFETCH(QString, message);
    CRichEditCtrlEx log;
    const QColor colour(10, 20, 30);
    const QTime before = QTime::currentTime();
    log.AppendLine(message, colour);
    const QTime after = QTime::currentTime();

    const QString text = Line(log, 0).text();
    QCOMPARE(text.mid(9), message);
    const QRegularExpressionMatch stamp = QRegularExpression("^ (\\d\\d):(\\d\\d):(\\d\\d)$").match(text.left(9));
    QVERIFY2(stamp.hasMatch(), qPrintable(text.left(9)));
    const QTime at(stamp.captured(1).toInt(), stamp.captured(2).toInt(), stamp.captured(3).toInt());
    if (before <= after) {  // not across midnight
      // The stamp reads the coarse system clock, which may lag a tick behind.
      QVERIFY(at >= before.addMSecs(-before.msec() - 1000));
      QVERIFY(at <= after);
    }
    if (!message.isEmpty()) VerifyLineLook(log, 0, colour);
  }

  void appendGoesToTheEndAndKeepsTheSelection_data() {
    QTest::addColumn<QString>("user");
    QTest::newRow("clicked into line 1, shift-clicked into line 0") << QString("drag");
    QTest::newRow("everything selected") << QString("all");
    QTest::newRow("nothing done: caret at the end") << QString("none");
  }

  void appendGoesToTheEndAndKeepsTheSelection() {
    QFETCH(QString, user);
    ShownLog log(CRichEditCtrlEx::ModeLog);
    QVERIFY(log.Show());
    FixedLogger logger(*log);
    logger.Red("第一行 first");
    logger.Line("第二行 second");
    logger.Red("第三行 third");

    if (user == "drag") {
      Click(*log, CharacterPoint(*log, Line(*log, 1).position() + 5));
      Click(*log, CharacterPoint(*log, Line(*log, 0).position() + 12), Qt::ShiftModifier);
      QVERIFY(log->textCursor().hasSelection());
    } else if (user == "all") {
      QTest::keyClick(log.log.get(), Qt::Key_A, Qt::ControlModifier);
    }
    const int anchor = log->textCursor().anchor();
    const int position = log->textCursor().position();
    const QString selected = log->textCursor().selectedText();

    logger.Line("新行 new");

    QCOMPARE(log->document()->blockCount(), 5);
    QCOMPARE(Line(*log, 3).text(), QString(" 14:05:09新行 new"));
    VerifyLineLook(*log, 0, kRed);
    VerifyLineLook(*log, 1, kGreen);
    VerifyLineLook(*log, 2, kRed);
    VerifyLineLook(*log, 3, kGreen);
    if (user == "none") {
      QCOMPARE(log->textCursor().position(), log->document()->characterCount() - 1);
      QVERIFY(!log->textCursor().hasSelection());
    } else {
      QCOMPARE(log->textCursor().anchor(), anchor);
      QCOMPARE(log->textCursor().position(), position);
      QCOMPARE(log->textCursor().selectedText(), selected);
    }
  }

  void viewFollowsTheNewestLine() {
    ShownLog log(CRichEditCtrlEx::ModeLog);
    QVERIFY(log.Show());
    FixedLogger logger(*log);
    for (int i = 0; i < 300; ++i) logger.Line(QString("line %1").arg(i).toStdString());
    QScrollBar* bar = log->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());

    bar->setValue(0);  // the user reads the start of the log
    logger.Red("newest");
    QTRY_COMPARE(bar->value(), bar->maximum());
    const QRect newest = log->cursorRect(QTextCursor(Line(*log, 300)));
    QVERIFY(log->viewport()->rect().contains(newest));
  }

  void linesFromAnotherThreadArriveInOrder() {
    CRichEditCtrlEx log;
    std::thread worker([&log] {
      FixedLogger logger(log);
      for (int i = 0; i < 50; ++i) {
        logger.Line("worker " + std::to_string(i), i % 2 ? LogColour::Red : LogColour::Normal);
      }
    });
    worker.join();
    QCOMPARE(log.document()->blockCount(), 1);  // nothing touched the document from the worker
    QTRY_COMPARE(log.document()->blockCount(), 51);
    for (int i = 0; i < 50; ++i) {
      QCOMPARE(Line(log, i).text(), QString(" 14:05:09worker %1").arg(i));
      VerifyLineLook(log, i, i % 2 ? kRed : kGreen);
    }
  }
};

int RunLogViewAppendTest(int argc, char** argv) {
  LogViewAppendTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace nrflash::test

#include "LogViewAppendTest.moc"
