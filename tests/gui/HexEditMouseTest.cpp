// SPDX-License-Identifier: MIT
// The hex editor under the mouse: clicks, drag selection with its threshold
// and auto-scroll, double click, wheel, and the context menu.
#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include "controls/HexEditClipboard.h"
#include "tests/gui/GuiTests.h"
#include "tests/gui/HexEditTestSupport.h"

namespace nrflash::test {

namespace {

QMenu* OpenMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

QAction* MenuAction(QMenu* menu, const QString& text) {
  for (QAction* action : menu->actions()) {
    if (action->text() == text) return action;
  }
  return nullptr;
}

void RightClick(CHexEditBase& edit, QPoint point) {
  QContextMenuEvent event(QContextMenuEvent::Mouse, point, edit.viewport()->mapToGlobal(point));
  QApplication::sendEvent(edit.viewport(), &event);
}

}  // namespace

class HexEditMouseTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() {
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  }

  void clickPlacesTheCaret() {
    ShownHexEdit edit(Counting(100));
    QVERIFY(edit.Show());
    Click(*edit, DigitPoint(*edit, 37, false));
    QCOMPARE(edit->CaretPos(), std::int64_t{37});
    QCOMPARE(edit->CaretHighNibble(), false);
    QCOMPARE(edit->SelStart(), std::int64_t{-1});
    QCOMPARE(edit->SelAnchor(), std::int64_t{37});

    // Past the last byte (row 6 holds bytes 96..99).
    Click(*edit, DigitPoint(*edit, 6 * 16 + 10, true));
    QCOMPARE(edit->CaretPos(), std::int64_t{99});
    QCOMPARE(edit->CaretHighNibble(), false);
  }

  void clickTakesTheFocus() {
    ShownHexEdit edit(Counting(100));
    QVERIFY(edit.Show());
    edit->clearFocus();
    QVERIFY(!edit->CaretRect().has_value());
    Click(*edit, DigitPoint(*edit, 3, true));
    QVERIFY(edit->hasFocus());
    QVERIFY(edit->CaretRect().has_value());
  }

  void dragSelectsBeyondTheThreshold() {
    ShownHexEdit edit(Counting(200));
    QVERIFY(edit.Show());
    const QPoint start = DigitPoint(*edit, 40, true);
    Press(*edit, start);
    // Within the system drag distance: still a click.
    DragMove(*edit, start + QPoint(QApplication::startDragDistance() / 2 - 1, 0));
    QCOMPARE(edit->SelStart(), std::int64_t{-1});

    // Backwards to byte 5: the range is ordered, the caret at the pointer.
    DragMove(*edit, DigitPoint(*edit, 5, false));
    QCOMPARE(edit->SelStart(), std::int64_t{5});
    QCOMPARE(edit->SelEnd(), std::int64_t{40});
    QCOMPARE(edit->CaretPos(), std::int64_t{5});
    QCOMPARE(edit->CaretHighNibble(), false);

    // Back onto the start byte once dragging: one byte selected.
    DragMove(*edit, start);
    QCOMPARE(edit->SelStart(), std::int64_t{40});
    QCOMPARE(edit->SelEnd(), std::int64_t{40});
    Release(*edit, start);

    // Moves without the button change nothing.
    SendMouse(*edit, QEvent::MouseMove, DigitPoint(*edit, 90, true), Qt::NoButton, Qt::NoButton);
    QCOMPARE(edit->SelEnd(), std::int64_t{40});
  }

  void doubleClickSelectsOneByte() {
    ShownHexEdit edit(Counting(200));
    QVERIFY(edit.Show());
    const QPoint point = DigitPoint(*edit, 21, false);
    Click(*edit, point);
    SendMouse(*edit, QEvent::MouseButtonDblClick, point, Qt::LeftButton, Qt::LeftButton);
    Release(*edit, point);
    QCOMPARE(edit->SelStart(), std::int64_t{21});
    QCOMPARE(edit->SelEnd(), std::int64_t{21});
    QCOMPARE(edit->CaretPos(), std::int64_t{21});
  }

  void autoScrollSpeedGrowsWithTheDistance_data() {
    QTest::addColumn<int>("distance");  // pixels below the text area
    QTest::addColumn<int>("speed");     // a row every speed + 1 ticks of 5 ms
    QTest::newRow("just below") << 1 << 7;
    QTest::newRow("3 px") << 3 << 7;
    QTest::newRow("4 px") << 4 << 6;
    QTest::newRow("14 px") << 14 << 4;
    QTest::newRow("28 px") << 28 << 2;
    QTest::newRow("29 px") << 29 << 1;
    QTest::newRow("far") << 400 << 1;
  }

  void autoScrollSpeedGrowsWithTheDistance() {
    QFETCH(int, distance);
    ShownHexEdit edit(Counting(0x20000));
    QVERIFY(edit.Show());
    const QPoint start = DigitPoint(*edit, 3, true);
    Press(*edit, start);
    const int bottom = edit->Layout().textArea.bottom;  // first pixel below the text
    DragMove(*edit, QPoint(start.x(), bottom - 1 + distance));
    QCOMPARE(edit->AutoScrollDirection(), 1);
    QTEST(edit->AutoScrollSpeed(), "speed");
    Release(*edit, start);
    QCOMPARE(edit->AutoScrollDirection(), 0);
  }

  void dragBelowTheTextScrollsAndExtends() {
    ShownHexEdit edit(Counting(0x20000));
    QVERIFY(edit.Show());
    const QPoint start = DigitPoint(*edit, 3, true);
    Press(*edit, start);
    const QPoint below(start.x(), edit->viewport()->height() + 40);
    DragMove(*edit, below);
    QCOMPARE(edit->TopRow(), std::int64_t{0});  // the timer scrolls, not the move

    QTRY_VERIFY(edit->TopRow() >= 3);
    // The selection follows the pointer onto the last visible row.
    const std::int64_t lastRow = edit->TopRow() + edit->Layout().visibleRows - 1;
    QCOMPARE(edit->SelStart(), std::int64_t{3});
    QCOMPARE(edit->SelEnd() / 16, lastRow);
    QCOMPARE(edit->CaretPos(), edit->SelEnd());
    QCOMPARE(edit->verticalScrollBar()->value(), static_cast<int>(edit->TopRow()));

    // Back inside the text: scrolling stops, the selection stays.
    DragMove(*edit, DigitPoint(*edit, edit->TopRow() * 16 + 2, true));
    QCOMPARE(edit->AutoScrollDirection(), 0);
    const std::int64_t top = edit->TopRow();
    QTest::qWait(60);
    QCOMPARE(edit->TopRow(), top);
    Release(*edit, start);
    QCOMPARE(edit->SelStart(), std::int64_t{3});
  }

  void dragAboveTheTextScrollsUp() {
    ShownHexEdit edit(Counting(0x20000));
    QVERIFY(edit.Show());
    Key(*edit, Qt::Key_PageDown, Qt::NoModifier, 3);
    const std::int64_t top = edit->TopRow();
    QVERIFY(top > 10);
    const QPoint start = DigitPoint(*edit, (top + 5) * 16, true);
    Press(*edit, start);
    DragMove(*edit, QPoint(start.x(), 2));  // in the top margin
    QCOMPARE(edit->AutoScrollDirection(), -1);
    QTRY_VERIFY(edit->TopRow() <= top - 2);
    QCOMPARE(edit->SelStart() / 16, edit->TopRow());
    QCOMPARE(edit->SelEnd(), (top + 5) * 16);
    Release(*edit, start);
  }

  void wheelScrollsByNotches() {
    ShownHexEdit edit(Counting(0x20000));
    QVERIFY(edit.Show());
    Wheel(*edit, -360);
    QCOMPARE(edit->TopRow(), std::int64_t{3});
    Wheel(*edit, -60);
    Wheel(*edit, -60);  // two half notches make one row
    QCOMPARE(edit->TopRow(), std::int64_t{4});
    Wheel(*edit, 120 * 10);
    QCOMPARE(edit->TopRow(), std::int64_t{0});
    QCOMPARE(edit->CaretPos(), std::int64_t{0});  // scrolling does not move the caret
  }

  void scrollBarScrollsTheView() {
    ShownHexEdit edit(Counting(0x20000));
    QVERIFY(edit.Show());
    QScrollBar* bar = edit->verticalScrollBar();
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(edit->TopRow(), std::int64_t{1});
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QCOMPARE(edit->TopRow(), std::int64_t{1 + edit->Layout().fullRows});
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    QCOMPARE(edit->TopRow(), edit->Layout().maxTopRow);
    QCOMPARE(edit->RowAddressText(edit->TopRow() + edit->Layout().fullRows - 1), QStringLiteral("1FFF0"));
  }

  void contextMenuFromTheMouse() {
    ShownHexEdit edit(Counting(100));
    QVERIFY(edit.Show());
    RecordingClipboard clipboard;
    edit->SetClipboard(&clipboard);

    // No selection: the caret moves to the clicked byte, high nibble; Copy
    // is greyed, and so is Paste without raw bytes on the clipboard.
    RightClick(*edit, DigitPoint(*edit, 20, false));
    QCOMPARE(edit->CaretPos(), std::int64_t{20});
    QCOMPARE(edit->CaretHighNibble(), true);
    QMenu* menu = OpenMenu();
    QVERIFY(menu != nullptr);
    QVERIFY(!MenuAction(menu, "Copy")->isEnabled());
    QVERIFY(!MenuAction(menu, "Paste")->isEnabled());
    menu->close();

    // A click inside the selection keeps it; Copy works from the menu.
    SelectWithKeys(*edit, 30, 40);
    RightClick(*edit, DigitPoint(*edit, 35, true));
    QCOMPARE(edit->SelStart(), std::int64_t{30});
    QCOMPARE(edit->SelEnd(), std::int64_t{40});
    menu = OpenMenu();
    QVERIFY(menu != nullptr);
    QAction* copy = MenuAction(menu, "Copy");
    QVERIFY(copy->isEnabled());
    copy->trigger();
    QVERIFY(HasBinaryData(clipboard.MimeData()));
    menu->close();

    // Outside it: the selection goes, the caret moves there.
    RightClick(*edit, DigitPoint(*edit, 60, false));
    QCOMPARE(edit->SelStart(), std::int64_t{-1});
    QCOMPARE(edit->CaretPos(), std::int64_t{60});
    menu = OpenMenu();
    QVERIFY(MenuAction(menu, "Paste")->isEnabled());
    menu->close();

    edit->SetReadOnly(true);
    RightClick(*edit, DigitPoint(*edit, 60, false));
    QVERIFY(!MenuAction(OpenMenu(), "Paste")->isEnabled());
  }

  void contextMenuFromTheKeyboardOpensAtFiveFive() {
    ShownHexEdit edit(Counting(100));
    QVERIFY(edit.Show());
    Key(*edit, Qt::Key_Right, Qt::NoModifier, 9);
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(0, 0), edit->mapToGlobal(QPoint(0, 0)));
    QApplication::sendEvent(edit.edit.get(), &event);
    QMenu* menu = OpenMenu();
    QVERIFY(menu != nullptr);
    QCOMPARE(menu->pos(), edit->viewport()->mapToGlobal(QPoint(5, 5)));
    QCOMPARE(edit->CaretPos(), std::int64_t{4});  // unchanged
  }
};

int RunHexEditMouseTest(int argc, char** argv) {
  HexEditMouseTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace nrflash::test

#include "HexEditMouseTest.moc"
