// SPDX-License-Identifier: MIT
// What the user can do to the log: type (or not), the context menu of each
// mode and its commands, plain-text paste, the default font.
#include <optional>

#include <QAction>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QMenu>
#include <QScrollBar>

#include "tests/gui/LogViewTestSupport.h"
#include "tests/gui/LogViewTests.h"

namespace nrflash::test {

namespace {

// The menu's items as text, a separator as "-".
QStringList MenuTexts(QMenu& menu) {
  // Separators are kept as entries, so comparing two lists also checks the grouping and the order.
  QStringList texts;
  for (const QAction* action : menu.actions()) texts.append(action->isSeparator() ? QString("-") : action->text());
  return texts;
}

// The text must match in full, including the mnemonic such as "(&C)". The menu keeps ownership, so
// the returned action is valid only as long as the menu; null means that no item matched.
QAction* MenuAction(QMenu& menu, const QString& text) {
  for (QAction* action : menu.actions()) {
    if (action->text() == text) return action;
  }
  return nullptr;
}

// Builds the context menu, triggers the item `text` and throws the menu away.
void Trigger(CRichEditCtrlEx& log, const QString& text) {
  // The menu is built afresh on each call, so its enabled states reflect the control at this
  // moment. It is never shown. A failed check leaves only this helper, and the calling test
  // carries on with the failure recorded.
  std::unique_ptr<QMenu> menu(log.BuildContextMenu());
  QAction* action = MenuAction(*menu, text);
  QVERIFY2(action != nullptr, qPrintable(text));
  // Triggering a disabled action does nothing, so without this check the failure would only show
  // up later as a missing effect.
  QVERIFY2(action->isEnabled(), qPrintable(text));
  action->trigger();
}

// Input methods deliver composed text as a commit string rather than as key presses, so this is a
// separate way for text to get in, which key clicks do not exercise. sendEvent returns after
// delivery, so the event may live on the stack.
void CommitInput(QWidget* widget, const QString& text) {
  QInputMethodEvent event;
  event.setCommitString(text);
  QApplication::sendEvent(widget, &event);
}

// Both lists are compared whole: an item or separator that is added, dropped or moved fails the
// menu tests.
const QStringList kEditMenu{"撤销(&U)", "-", "剪切(&X)", "复制(&C)", "粘贴(&P)", "-", "全部选择(&A)", "-", "字体选择(&F)"};
const QStringList kLogMenu{"复制(&C)", "全部选择(&A)", "-", "清屏(&T)"};

}  // namespace

// Each slot sets up a fresh control, acts on it through keys, events or menu actions, and checks
// its text, formats, menu states or clipboard. A slot ending in _data supplies the rows for the
// slot of the same name, which runs once per row. Tests that copy or paste install a
// RecordingClipboard first, so the desktop's clipboard neither influences them nor changes.
class LogViewInputTest : public QObject {
  Q_OBJECT

 private slots:
  void typingReachesOnlyTheEditMode_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("added");
    QTest::newRow("log, read-only (the window's log)") << int{CRichEditCtrlEx::ModeLog} << true << QString();
    // A writable control in log mode shows that the mode itself refuses input, not just the
    // read-only flag.
    QTest::newRow("log, writable") << int{CRichEditCtrlEx::ModeLog} << false << QString();
    QTest::newRow("edit") << int{CRichEditCtrlEx::ModeEdit} << false << QString("xy中文P");
  }

  void typingReachesOnlyTheEditMode() {
    QFETCH(int, mode);
    QFETCH(bool, readOnly);
    QFETCH(QString, added);
    ShownLog log(static_cast<CRichEditCtrlEx::Mode>(mode), readOnly);
    QVERIFY(log.Show());
    RecordingClipboard clipboard;
    clipboard.SetMimeData(TextMime("P"));
    log->SetClipboard(&clipboard);
    FixedLogger(*log).Line("已有的一行");
    // Taken after the logged line, so the final comparison also requires typed text to land behind
    // that line.
    const QString before = log->toPlainText();

    // Four ways in are tried: keys, editing keys, an input method and paste. In edit mode "xy" is
    // typed, Backspace removes the line break that Return made, then "中文" is committed and "P"
    // pasted, which gives "xy中文P".
    QTest::keyClicks(log.log.get(), "xy");
    QTest::keyClick(log.log.get(), Qt::Key_Return);
    QTest::keyClick(log.log.get(), Qt::Key_Backspace);
    CommitInput(log.log.get(), "中文");
    QTest::keyClick(log.log.get(), Qt::Key_V, Qt::ControlModifier);

    QCOMPARE(log->toPlainText(), before + added);
  }

  void rightClickShowsTheMenuOfTheMode_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("log") << int{CRichEditCtrlEx::ModeLog} << kLogMenu;
    QTest::newRow("edit") << int{CRichEditCtrlEx::ModeEdit} << kEditMenu;
  }

  void rightClickShowsTheMenuOfTheMode() {
    QFETCH(int, mode);
    ShownLog log(static_cast<CRichEditCtrlEx::Mode>(mode));
    QVERIFY(log.Show());
    // Starts without focus, so that the hasFocus() check further down proves that the right click
    // brought it.
    log->clearFocus();
    const QPoint point(20, 20);
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, log->viewport()->mapToGlobal(point));
    QApplication::sendEvent(log->viewport(), &event);

    // This line is reached with the menu still open, so the control has to show it without waiting
    // for it to close.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu != nullptr);
    QTEST(MenuTexts(*menu), "texts");
    QVERIFY(log->hasFocus());
    // An open popup would keep grabbing input from whatever runs next.
    menu->close();
  }

  void logMenuCopiesOnlyASelection_data() {
    QTest::addColumn<bool>("select");
    QTest::newRow("empty selection") << false;
    QTest::newRow("text selected") << true;
  }

  void logMenuCopiesOnlyASelection() {
    QFETCH(bool, select);
    ShownLog log(CRichEditCtrlEx::ModeLog);
    QVERIFY(log.Show());
    RecordingClipboard clipboard;
    log->SetClipboard(&clipboard);
    FixedLogger(*log).Line("--> 擦除成功");
    if (select) {
      QTextCursor cursor(log->document());
      // The stamp " 14:05:09" fills positions 0 to 8, so the message starts at 9. Positions 9 to
      // 16 cover seven characters, "--> " and "擦除成", leaving out the last one.
      cursor.setPosition(9);
      cursor.setPosition(16, QTextCursor::KeepAnchor);
      log->setTextCursor(cursor);
    }

    std::unique_ptr<QMenu> menu(log->BuildContextMenu());
    QCOMPARE(MenuTexts(*menu), kLogMenu);
    QAction* copy = MenuAction(*menu, "复制(&C)");
    QCOMPARE(copy->isEnabled(), select);
    QVERIFY(MenuAction(*menu, "全部选择(&A)")->isEnabled());
    QVERIFY(MenuAction(*menu, "清屏(&T)")->isEnabled());
    // Triggered in both rows on purpose: with no selection the action is disabled, nothing happens
    // and the count of clipboard writes stays 0.
    copy->trigger();
    QCOMPARE(clipboard.sets, select ? 1 : 0);
    // Without a copy MimeData() is null, so the text may be read only when something was selected.
    if (select) QCOMPARE(clipboard.MimeData()->text(), QString("--> 擦除成"));

    MenuAction(*menu, "全部选择(&A)")->trigger();
    // selectedText() gives a line break as U+2029. Its presence at the end shows that the
    // selection reaches into the empty last block.
    QCOMPARE(log->textCursor().selectedText(), QString(" 14:05:09--> 擦除成功\u2029"));
  }

  void clearEmptiesTheLogAndTheNextLineStartsAtTheTop() {
    ShownLog log(CRichEditCtrlEx::ModeLog);
    QVERIFY(log.Show());
    FixedLogger logger(*log);
    for (int i = 0; i < 40; ++i) logger.Line("旧的一行");
    Trigger(*log, "清屏(&T)");
    QCOMPARE(log->toPlainText(), QString());
    // An empty text document still has one block, so 1 means that nothing is left.
    QCOMPARE(log->document()->blockCount(), 1);

    logger.Red("--> 新的一行");
    QCOMPARE(log->toPlainText(), QString(" 14:05:09--> 新的一行\n"));
    // value(0) yields a default format when the list is empty, so a missing line fails the
    // comparison instead of reading out of bounds.
    QCOMPARE(LineFormats(*log, 0).value(0).foreground().color(), QColor(255, 0, 0));
    // Polled because scroll bar changes may arrive through queued events.
    QTRY_COMPARE(log->verticalScrollBar()->value(), 0);
  }

  void editMenuStates_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("undo");
    QTest::addColumn<bool>("cutCopy");
    QTest::addColumn<bool>("paste");
    QTest::newRow("fresh control, empty clipboard") << "fresh" << false << false << false;
    QTest::newRow("typed text") << "typed" << true << false << false;
    QTest::newRow("typed text, part selected") << "selected" << true << true << false;
    QTest::newRow("text on the clipboard") << "clipboard" << false << false << true;
    QTest::newRow("text on the clipboard, read-only") << "read-only clipboard" << false << false << false;
    // Appending must leave nothing to undo, not even the "abc" typed before it.
    QTest::newRow("a line appended after typing: not undoable") << "typed, appended" << false << false << false;
  }

  void editMenuStates() {
    QFETCH(QString, state);
    ShownLog log(CRichEditCtrlEx::ModeEdit, false);
    QVERIFY(log.Show());
    RecordingClipboard clipboard;
    // A new RecordingClipboard returns null from MimeData(); that is the empty clipboard in the
    // rows whose state does not end in "clipboard".
    log->SetClipboard(&clipboard);
    // The state name is read by its beginning and its end, so one row can combine steps: "typed,
    // appended" types and then appends, "read-only clipboard" fills the clipboard and then locks
    // the control. A new state name has to fit these tests.
    if (state.startsWith("typed") || state == "selected") QTest::keyClicks(log.log.get(), "abc");
    if (state == "selected") QTest::keyClick(log.log.get(), Qt::Key_Left, Qt::ShiftModifier);
    if (state.endsWith("clipboard")) clipboard.SetMimeData(TextMime("粘贴的文字"));
    if (state.startsWith("read-only")) log->setReadOnly(true);
    if (state.endsWith("appended")) log->AppendLine(QString("追加"), CRichEditCtrlEx::ColourOf(LogColour::Normal));

    // Built only after all the steps, so that the enabled states describe the finished state.
    std::unique_ptr<QMenu> menu(log->BuildContextMenu());
    QCOMPARE(MenuTexts(*menu), kEditMenu);
    QTEST(MenuAction(*menu, "撤销(&U)")->isEnabled(), "undo");
    QTEST(MenuAction(*menu, "剪切(&X)")->isEnabled(), "cutCopy");
    QTEST(MenuAction(*menu, "复制(&C)")->isEnabled(), "cutCopy");
    QTEST(MenuAction(*menu, "粘贴(&P)")->isEnabled(), "paste");
    QVERIFY(MenuAction(*menu, "全部选择(&A)")->isEnabled());
    QVERIFY(MenuAction(*menu, "字体选择(&F)")->isEnabled());
  }

  void editMenuCutAndUndo() {
    ShownLog log(CRichEditCtrlEx::ModeEdit, false);
    QVERIFY(log.Show());
    RecordingClipboard clipboard;
    log->SetClipboard(&clipboard);
    QTest::keyClicks(log.log.get(), "abc def");
    // The caret is behind the last letter, so three steps to the left select "def".
    for (int i = 0; i < 3; ++i) QTest::keyClick(log.log.get(), Qt::Key_Left, Qt::ShiftModifier);

    Trigger(*log, "剪切(&X)");
    QCOMPARE(log->toPlainText(), QString("abc "));
    QCOMPARE(clipboard.MimeData()->text(), QString("def"));
    // Undo must bring back the cut alone: the result is "abc def" and not an empty text, so typing
    // and cutting are separate steps.
    Trigger(*log, "撤销(&U)");
    QCOMPARE(log->toPlainText(), QString("abc def"));
  }

  void pasteTakesTheTextOnly_data() {
    QTest::addColumn<bool>("byKey");
    QTest::newRow("Ctrl+V") << true;
    QTest::newRow("menu") << false;
  }

  void pasteTakesTheTextOnly() {
    QFETCH(bool, byKey);
    ShownLog log(CRichEditCtrlEx::ModeEdit, false);
    QVERIFY(log.Show());
    RecordingClipboard clipboard;
    log->SetClipboard(&clipboard);
    // The clipboard offers the same words as plain text and as HTML with bold, red, 30 points and
    // a link.
    clipboard.SetMimeData(TextMime(
        "粗体 link", "<b><span style=\"color:#ff0000; font-size:30pt\">粗体</span></b> <a href=\"http://x.org\">link</a>"));

    if (byKey) {
      QTest::keyClick(log.log.get(), Qt::Key_V, Qt::ControlModifier);
    } else {
      Trigger(*log, "粘贴(&P)");
    }

    QCOMPARE(log->toPlainText(), QString("粗体 link"));
    // The text would be the same whichever form was pasted, so only the formats can show that the
    // HTML was ignored. Each check stands for one of its four features.
    for (const QTextCharFormat& format : LineFormats(*log, 0)) {
      QVERIFY(format.fontWeight() != QFont::Bold);
      QVERIFY(format.foreground().color() != QColor(255, 0, 0));
      QVERIFY(format.fontPointSize() != 30.0);
      QVERIFY(!format.isAnchor());
    }
  }

  void fontChoiceBecomesTheDefault_data() {
    QTest::addColumn<bool>("accept");
    QTest::newRow("font chosen") << true;
    QTest::newRow("dialog cancelled") << false;
  }

  void fontChoiceBecomesTheDefault() {
    QFETCH(bool, accept);
    ShownLog log(CRichEditCtrlEx::ModeEdit, false);
    QVERIFY(log.Show());
    FixedLogger logger(*log);
    logger.Line("之前的一行");
    const QFont before = log->document()->defaultFont();
    const QFont chosen("DejaVu Serif", 15);
    std::optional<QFont> offered;
    // Stands in for the font dialog: it notes the font it was offered and returns either the
    // chosen font or nullopt for a cancelled dialog. It captures locals by reference, which are
    // still alive when Trigger calls it below.
    log->SetFontChooser([&](const QFont& current) -> std::optional<QFont> {
      offered = current;
      return accept ? std::optional<QFont>(chosen) : std::nullopt;
    });

    Trigger(*log, "字体选择(&F)");
    QVERIFY(offered.has_value());
    QCOMPARE(*offered, before);
    const QFont now = log->document()->defaultFont();
    // Cancelling must leave the old default in place, so the expected font depends on the row.
    QCOMPARE(now.family(), (accept ? chosen : before).family());
    QCOMPARE(now.pointSizeF(), (accept ? chosen : before).pointSizeF());

    logger.Line("之后的一行");
    for (int line : {0, 1}) {
      for (const QTextCharFormat& format : LineFormats(*log, line)) {
        QCOMPARE(format.fontPointSize(), 9.0);
        QCOMPARE(format.font().family(), CRichEditCtrlEx::LogFontFamily());
      }
    }
  }
};

// Runs the slots of one test object and returns Qt Test's result, zero when none failed.
int RunLogViewInputTest(int argc, char** argv) {
  LogViewInputTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace nrflash::test

#include "LogViewInputTest.moc"
