// SPDX-License-Identifier: MIT
// Links in log lines: which text becomes a link, how it looks, and a left
// click handing it to the desktop's "open" without touching the selection.
#include "controls/LogViewLinks.h"
#include "tests/gui/LogViewTestSupport.h"
#include "tests/gui/LogViewTests.h"

namespace nrflash::test {

namespace {

// Checks links at two levels. On plain strings, LinkTexts cuts out each span FindLinks reports and
// joins them with '|', so a table row can state the whole result, and an empty string means no
// link. On a real control, a FixedLogger writes the line with a fixed time stamp, and the tests
// then read back its formats or click on a computed point. The recorder given to the control must
// outlive the click, as it stores the target and the cursor seen during the call.
QString LinkTexts(const QString& line) {
  QStringList texts;
  for (const LinkSpan& link : FindLinks(line)) texts.append(line.mid(link.start, link.length));
  return texts.join(u'|');
}

}  // namespace

class LogViewLinkTest : public QObject {
  Q_OBJECT

 private slots:
  void findsLinks_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("links");
    QTest::newRow("two links, sentence full stop")
        << "见 http://example.com/a?b=1 和 www.example.org。" << "http://example.com/a?b=1|www.example.org";
    QTest::newRow("right after Chinese, up to a full-width comma") << "访问https://x.cn/固件，谢谢" << "https://x.cn/固件";
    QTest::newRow("ftp, trailing full stop") << "ftp://host/f.hex." << "ftp://host/f.hex";
    QTest::newRow("file: up to the blank") << "打开 file:///tmp/a b" << "file:///tmp/a";
    QTest::newRow("in brackets") << "(see www.a.org)" << "www.a.org";
    QTest::newRow("upper case") << "HTTP://UP.CASE/X" << "HTTP://UP.CASE/X";
    QTest::newRow("inside words: none") << "profile:x awww.b.c" << "";
    QTest::newRow("scheme alone: none") << "http:// 或 www." << "";
    QTest::newRow("a time stamp: none") << " 14:05:09 --> 校验成功" << "";
  }

  void findsLinks() {
    QFETCH(QString, line);
    QTEST(LinkTexts(line), "links");
  }

  // The line must fall into exactly three runs of equal format: the stamp with the red text before
  // the link, the link itself, and the rest. The third run shows that the link's colour and
  // underline end with the link and that the logger's red resumes.
  void linkLooksLikeALink() {
    CRichEditCtrlEx log;
    FixedLogger(log).Red("说明见 http://example.com/doc 。");
    const QList<QTextCharFormat> formats = LineFormats(log, 0);
    QCOMPARE(formats.size(), 3);
    QVERIFY(!formats[0].isAnchor());
    QVERIFY(formats[1].isAnchor());
    QCOMPARE(formats[1].anchorHref(), QString("http://example.com/doc"));
    QVERIFY(formats[1].fontUnderline());
    QCOMPARE(formats[1].foreground().color(), log.palette().color(QPalette::Link));
    QCOMPARE(formats[1].fontPointSize(), 9.0);
    QCOMPARE(formats[2].foreground().color(), QColor(255, 0, 0));
    QVERIFY(!formats[2].fontUnderline());
  }

  void clickOnALinkOpensItAndKeepsTheSelection_data() {
    QTest::addColumn<int>("offset");  // from the start of line 0
    QTest::addColumn<QString>("opened");
    const QString line = " 14:05:09说明见 http://example.com/doc 或 www.example.org。";
    QTest::newRow("first link") << int(line.indexOf("example.com")) << "http://example.com/doc";
    QTest::newRow("first character of the second link") << int(line.indexOf("www.")) << "www.example.org";
    QTest::newRow("last character of the second link") << int(line.indexOf("。") - 1) << "www.example.org";
    QTest::newRow("plain text between them") << int(line.indexOf("或")) << "";
    QTest::newRow("the full stop after a link") << int(line.indexOf("。")) << "";
  }

  void clickOnALinkOpensItAndKeepsTheSelection() {
    QFETCH(int, offset);
    QFETCH(QString, opened);
    ShownLog log(CRichEditCtrlEx::ModeLog);
    QVERIFY(log.Show());
    RecordingOpener opener;
    log->SetDesktopOpener(&opener);
    FixedLogger logger(*log);
    logger.Line("说明见 http://example.com/doc 或 www.example.org。");
    logger.Line("第二行");
    // Offsets 2 to 10 of the second line select "4:05:09第", eight characters away from the clicked
    // line, so a click that moved the caret would change both ends.
    const int anchor = Line(*log, 1).position() + 2;
    const int position = Line(*log, 1).position() + 10;
    QTextCursor selection(log->document());
    selection.setPosition(anchor);
    selection.setPosition(position, QTextCursor::KeepAnchor);
    log->setTextCursor(selection);

    const QPoint point = CharacterPoint(*log, offset);
    QCOMPARE(log->AnchorAt(point), opened);
    Click(*log, point);

    if (opened.isEmpty()) {
      QVERIFY(opener.opened.isEmpty());
      QVERIFY(!log->textCursor().hasSelection());  // an ordinary click: the caret moves
    } else {
      QCOMPARE(opener.opened, QStringList{opened});
      // The recorder reads the cursor inside Open(), so this shows that the wait cursor is set
      // before the call. The null check after it shows that it is taken off again.
      QCOMPARE(opener.cursorsWhileOpening, QList<Qt::CursorShape>{Qt::WaitCursor});
      QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
      QCOMPARE(log->textCursor().anchor(), anchor);
      QCOMPARE(log->textCursor().position(), position);
    }
  }
};

int RunLogViewLinkTest(int argc, char** argv) {
  LogViewLinkTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace nrflash::test

#include "LogViewLinkTest.moc"
