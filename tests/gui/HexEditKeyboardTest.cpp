// SPDX-License-Identifier: MIT
// The hex editor under the keyboard: typing over nibbles, caret keys with
// and without Shift, Ctrl+A, Tab, read-only.
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "tests/gui/GuiTests.h"
#include "tests/gui/HexEditTestSupport.h"

namespace nrflash::test {

// Sends key presses to a shown hex editor and compares its data, caret, selection and scroll
// position with what each key should do. Nearly every test makes its own ShownHexEdit over
// Counting data, where a byte's value follows from its index, so a wrong write or position stands
// out. The caret is a byte index plus a high or low nibble, and Left and Right move by one nibble,
// which is how tests reach their start position. Show must succeed before keys are sent. The Tab
// test builds a window with neighbours instead, because it needs somewhere for the focus to go.
class HexEditKeyboardTest : public QObject {
  Q_OBJECT

 private slots:
  // The changes column counts signals per typed nibble, so "A5" gives two. The byte arrays carry
  // an explicit length because some begin with a zero byte.
  void typingOverwritesNibbles_data() {
    QTest::addColumn<int>("rightPresses");  // nibbles to move right from byte 0, high
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("firstBytes");  // bytes 0..3 afterwards
    QTest::addColumn<int>("caret");
    QTest::addColumn<bool>("high");
    QTest::addColumn<int>("changes");
    QTest::newRow("A5 on byte 0") << 0 << "A5" << QByteArray("\xA5\x01\x02\x03", 4) << 1 << true << 2;
    QTest::newRow("lower case") << 0 << "fe" << QByteArray("\xFE\x01\x02\x03", 4) << 1 << true << 2;
    // Two presses reach byte 1, high nibble. C turns 01 into C1 and the caret steps to the low
    // nibble of the same byte.
    QTest::newRow("one nibble keeps the other") << 2 << "C" << QByteArray("\x00\xC1\x02\x03", 4) << 1 << false << 1;
    // Three presses reach the low nibble of byte 1: 01 becomes 09 and the caret goes on to byte 2,
    // high nibble.
    QTest::newRow("from the low nibble") << 3 << "9" << QByteArray("\x00\x09\x02\x03", 4) << 2 << true << 1;
    QTest::newRow("not hex digits") << 0 << "g z-" << QByteArray("\x00\x01\x02\x03", 4) << 0 << true << 0;
  }

  void typingOverwritesNibbles() {
    QFETCH(int, rightPresses);
    QFETCH(QString, typed);
    ShownHexEdit edit(Counting(64));
    QVERIFY(edit.Show());
    // Created after the data is set and shown, so that only typing is counted.
    QSignalSpy changed(edit.edit.get(), &CHexEditBase::changed);
    Key(*edit, Qt::Key_Right, Qt::NoModifier, rightPresses);
    QTest::keyClicks(edit.edit.get(), typed);

    const auto data = edit->Data();
    QTEST(QByteArray(reinterpret_cast<const char*>(data.data()), 4), "firstBytes");
    // Typing overwrites and never inserts, so the length stays.
    QCOMPARE(data.size(), std::size_t{64});
    QTEST(static_cast<int>(edit->CaretPos()), "caret");
    QTEST(edit->CaretHighNibble(), "high");
    QTEST(static_cast<int>(changed.count()), "changes");
  }

  void typingOnTheLastByteStaysThere() {
    ShownHexEdit edit(Counting(20));
    QVERIFY(edit.Show());
    Key(*edit, Qt::Key_End);
    Key(*edit, Qt::Key_Left);  // last byte, high nibble
    // 7 and E fill the byte; the caret cannot move past it, so 4 overwrites
    // the low nibble again.
    QTest::keyClicks(edit.edit.get(), "7E4");
    // Byte 19 starts as 0x13 and goes through 0x73 and 0x7E to 0x74.
    QCOMPARE(edit->Data()[19], std::uint8_t{0x74});
    QCOMPARE(edit->CaretPos(), std::int64_t{19});
    QCOMPARE(edit->CaretHighNibble(), false);
  }

  void readOnlyAndEmptyRefuseTyping() {
    ShownHexEdit edit(Counting(16));
    QVERIFY(edit.Show());
    QSignalSpy changed(edit.edit.get(), &CHexEditBase::changed);
    edit->SetReadOnly(true);
    QTest::keyClicks(edit.edit.get(), "AB");
    QCOMPARE(edit->Data()[0], std::uint8_t{0x00});
    QCOMPARE(edit->CaretPos(), std::int64_t{0});

    edit->SetReadOnly(false);
    // With no bytes there is no valid caret position, so typing and End must both do nothing.
    edit->SetData(nullptr, 0);
    QTest::keyClicks(edit.edit.get(), "AB");
    Key(*edit, Qt::Key_End);
    QVERIFY(edit->Data().empty());
    // The spy has watched both halves, so this also shows that SetData does not emit changed.
    QCOMPARE(changed.count(), 0);
  }

  void shiftRightSelectsFromTheAnchor() {
    ShownHexEdit edit(Counting(64));
    QVERIFY(edit.Show());
    Key(*edit, Qt::Key_Right, Qt::NoModifier, 6);  // byte 3, high nibble
    QCOMPARE(edit->SelAnchor(), std::int64_t{-1});

    // The first step only goes from the high to the low nibble of byte 3, yet it already selects
    // that whole byte. The anchor is the byte the caret stood on before the move.
    Key(*edit, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(edit->SelAnchor(), std::int64_t{3});
    QCOMPARE(edit->CaretPos(), std::int64_t{3});
    QCOMPARE(edit->CaretHighNibble(), false);
    QCOMPARE(edit->SelStart(), std::int64_t{3});
    QCOMPARE(edit->SelEnd(), std::int64_t{3});

    Key(*edit, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(edit->CaretPos(), std::int64_t{4});
    QCOMPARE(edit->CaretHighNibble(), true);
    QCOMPARE(edit->SelStart(), std::int64_t{3});
    QCOMPARE(edit->SelEnd(), std::int64_t{4});

    // Back past the anchor: the range turns round it.
    Key(*edit, Qt::Key_Up, Qt::ShiftModifier);
    // Up from byte 4 would land before the data, so the caret stops at byte 0. The anchor stays at
    // 3 and becomes the upper end.
    QCOMPARE(edit->SelStart(), std::int64_t{0});
    QCOMPARE(edit->SelEnd(), std::int64_t{3});

    // A key without Shift drops the selection and the anchor.
    Key(*edit, Qt::Key_Down);
    QCOMPARE(edit->SelStart(), std::int64_t{-1});
    QCOMPARE(edit->SelAnchor(), std::int64_t{-1});
    // The move starts from the caret at byte 0, not from the other end of the dropped selection.
    QCOMPARE(edit->CaretPos(), std::int64_t{16});
  }

  void caretKeys_data() {
    QTest::addColumn<int>("startRight");  // nibble presses right from byte 0 (before the key)
    QTest::addColumn<int>("startDown");   // then rows down
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("caret");       // -1: the last byte; -2: one page further than the start
    QTest::addColumn<bool>("high");
    // These markers stand in for positions that the table cannot give as numbers; the page size is
    // known only once the editor is shown.
    const int kLast = -1;
    const int kOnePage = -2;
    QTest::newRow("Page Down keeps the nibble") << 1 << 0 << int(Qt::Key_PageDown) << kOnePage << false;
    // Starts in row 300 of rows 0 to 312, so the view must be tall enough for a page of more than
    // 12 rows to run past the end.
    QTest::newRow("Page Down past the end") << 0 << 300 << int(Qt::Key_PageDown) << kLast << false;
    // Starts at byte 33, low nibble. A move cut off at the start goes to the very first nibble and
    // does not keep the low one.
    QTest::newRow("Page Up before the start") << 3 << 2 << int(Qt::Key_PageUp) << 0 << true;
    QTest::newRow("End") << 5 << 1 << int(Qt::Key_End) << kLast << false;
    QTest::newRow("Home") << 5 << 100 << int(Qt::Key_Home) << 0 << true;
    QTest::newRow("Left from the high nibble") << 2 << 0 << int(Qt::Key_Left) << 0 << false;
    QTest::newRow("Left at byte 0") << 0 << 0 << int(Qt::Key_Left) << 0 << true;
    QTest::newRow("Right from the low nibble") << 1 << 0 << int(Qt::Key_Right) << 1 << true;
    QTest::newRow("Up in the first row") << 5 << 0 << int(Qt::Key_Up) << 0 << true;
    // Five presses reach byte 2, low nibble; one row down is 2 + 16 = 18 with the same nibble.
    QTest::newRow("Down keeps the column") << 5 << 0 << int(Qt::Key_Down) << 18 << false;
    // Starts at 2 + 312 * 16 = 4994 in the last row. The next row would be byte 5010, so the caret
    // goes to the last byte, 4999, low nibble.
    QTest::newRow("Down from the last row") << 5 << 312 << int(Qt::Key_Down) << kLast << false;
  }

  void caretKeys() {
    QFETCH(int, startRight);
    QFETCH(int, startDown);
    QFETCH(int, key);
    QFETCH(int, caret);
    const std::int64_t length = 5000;  // 313 rows, the last one of 8 bytes
    ShownHexEdit edit(Counting(length));
    QVERIFY(edit.Show());
    Key(*edit, Qt::Key_Right, Qt::NoModifier, startRight);
    Key(*edit, Qt::Key_Down, Qt::NoModifier, startDown);
    // Read after the moves and before the tested key, as the one-page case is measured from here.
    const std::int64_t start = edit->CaretPos();

    // A page is the visible rows less one, as many as the text area shows.
    const HexEditLayout& l = edit->Layout();
    // The 10 pixels are the margins above and below the text, five each.
    const int textHeight = edit->viewport()->height() - 10;
    // Rounds up, so a row that is only partly visible counts: 491 pixels of 14-pixel rows give 36.
    QCOMPARE(l.visibleRows, (textHeight + l.charHeight - 1) / l.charHeight);

    Key(*edit, static_cast<Qt::Key>(key));
    std::int64_t expected = caret;
    if (caret == -1) expected = length - 1;
    if (caret == -2) expected = start + std::int64_t{l.visibleRows - 1} * 16;
    QCOMPARE(edit->CaretPos(), expected);
    QTEST(edit->CaretHighNibble(), "high");
    // The caret is always scrolled into view.
    QVERIFY(edit->CaretRect().has_value());
  }

  void pageDownScrollsTheCaretToTheLastFullRow() {
    ShownHexEdit edit(Counting(0x20000));
    QVERIFY(edit.Show());
    const HexEditLayout& l = edit->Layout();
    Key(*edit, Qt::Key_PageDown, Qt::NoModifier, 2);
    // Each press moves the caret by visibleRows - 1 rows, so with 36 visible rows two presses
    // reach row 70.
    const std::int64_t row = 2 * (l.visibleRows - 1);
    QCOMPARE(edit->CaretPos(), row * 16);
    // The view scrolls just far enough to make the caret's row the last full one: row 70 with 35
    // full rows puts row 36 on top.
    QCOMPARE(edit->TopRow(), row - l.fullRows + 1);
    QCOMPARE(edit->verticalScrollBar()->value(), static_cast<int>(edit->TopRow()));
    Key(*edit, Qt::Key_PageUp);
    QCOMPARE(edit->CaretPos(), (row - (l.visibleRows - 1)) * 16);
    QCOMPARE(edit->TopRow(), row - (l.visibleRows - 1));  // above the view: now the top row
  }

  void endScrollsSidewaysInANarrowView() {
    // At 200 pixels wide the columns do not fit, which brings up the horizontal scroll bar.
    ShownHexEdit edit(Counting(64), QSize(200, 200));
    QVERIFY(edit.Show());
    QVERIFY(edit->horizontalScrollBar()->isVisible());
    Key(*edit, Qt::Key_End);
    QVERIFY(edit->ScrollX() > 0);
    QCOMPARE(edit->horizontalScrollBar()->value(), edit->ScrollX());
    const auto caret = edit->CaretRect();
    QVERIFY(caret.has_value());
    QVERIFY(caret->right() < edit->Layout().textArea.right);
    Key(*edit, Qt::Key_Home);
    // Scrolling back stops as soon as the digit is visible, so the address column stays out of
    // view to the left.
    QCOMPARE(edit->ScrollX(), edit->Layout().hexStart);  // the first digit at the left edge
  }

  void ctrlASelectsAll() {
    ShownHexEdit edit(Counting(100));
    QVERIFY(edit.Show());
    // Puts the caret on byte 2, away from both ends of the data, so that a caret moved by Ctrl+A
    // would be noticed.
    Key(*edit, Qt::Key_Right, Qt::NoModifier, 4);
    Key(*edit, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(edit->SelStart(), std::int64_t{0});
    QCOMPARE(edit->SelEnd(), std::int64_t{99});
    QCOMPARE(edit->CaretPos(), std::int64_t{2});  // the caret stays
    QCOMPARE(edit->Data()[0], std::uint8_t{0});   // "A" was not typed
  }

  void tabMovesTheFocus() {
    QWidget window;
    // Qt's default tab order follows the order of creation, so the three widgets must be made in
    // this sequence. The window owns them as their parent.
    auto* before = new QLineEdit(&window);
    auto* edit = new CHexEditBase(&window);
    auto* after = new QLineEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(before);
    layout->addWidget(edit);
    layout->addWidget(after);
    edit->SetData(Counting(32));
    // A widget has the keyboard focus only while its window is active, so the focus checks depend
    // on this.
    QVERIFY(ShowActive(window, edit));

    QTest::keyClick(edit, Qt::Key_Tab);
    QVERIFY(after->hasFocus());
    // Tab has moved the focus to the next field, so the editor needs it back before the way in the
    // other direction is tried.
    edit->setFocus();
    // Qt reports Shift+Tab as its own key, Backtab, with the Shift modifier still set.
    QTest::keyClick(edit, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(before->hasFocus());
    QCOMPARE(edit->Data()[0], std::uint8_t{0});
  }
};

int RunHexEditKeyboardTest(int argc, char** argv) {
  HexEditKeyboardTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace nrflash::test

#include "HexEditKeyboardTest.moc"
