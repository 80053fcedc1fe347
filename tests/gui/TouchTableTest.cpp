// SPDX-License-Identifier: MIT
// The channel table as the window builds it: layout, colours on screen,
// the header, and in-place editing of thresholds with the keyboard.
#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QtTest>

#include "app/TouchChannelTable.h"
#include "touch/TouchReceiver.h"

namespace nrflash {

// Drives the channel table through its public surface and checks what a user would see: cell
// texts, pixels of a grabbed image, the editor and the accessibility tree. Most tests build a
// fresh Table, whose Feed sends a framed report byte by byte through the receiver into the state,
// then has the refresher copy the shown part into the list. Each test starts from its own list, so
// nothing carries over between them. Within a test order matters: a channel has to be reported by
// a 0x82 frame before its threshold cell can be edited, and later edits build on the text left by
// earlier ones.
class TouchTableTest : public QObject {
  Q_OBJECT

  struct Table {
    // Members are initialised in declaration order, and cells is built from list, so list has to
    // stay above it.
    CListCtrlCl list;
    ListTouchTable cells{list};
    TouchTableRefresher refresher;
    TouchState state;
    TouchReceiver receiver;
    Table() {
      list.resize(760, 420);
      InitTouchTable(list);
      list.show();
    }
    // The receiver, state and refresher live as long as the Table, so successive calls add up:
    // values in a later frame apply to the channels an earlier one announced.
    void Feed(std::uint8_t type, std::vector<std::uint8_t> payload) {
      for (std::uint8_t b : TouchReportFrame(type, payload)) receiver.Receive(b, state);
      refresher.Show(state.shown, cells);
    }
    // The point is in viewport coordinates, so mouse events that use it go to list.viewport(), not
    // to the list itself.
    QPoint CellCentre(int row, int column) {
      return list.visualRect(list.model()->index(row, column)).center();
    }
    // A pixel near the cell's corner, away from its text and grid line.
    QColor CellColour(const QImage& shot, int row, int column) {
      // visualRect counts from the viewport, but the image covers the whole list including its
      // header, so the point is mapped to the list first. Image pixels and widget coordinates
      // coincide at a device pixel ratio of 1.
      const QRect r = list.visualRect(list.model()->index(row, column));
      return shot.pixelColor(list.viewport()->mapTo(&list, r.topLeft() + QPoint(4, 4)));
    }
  };

  static QImage Shot(QWidget& w) { return w.grab().toImage(); }

 private slots:
  void layout() {
    Table t;
    // Twelve rows hold two channels each, TP0 to TP11 on the left and TP12 to TP23 on the right;
    // row 12 is the reference. The columns are five per side plus a spacer at index 5.
    QCOMPARE(t.list.rowCount(), 13);
    QCOMPARE(t.list.columnCount(), 11);
    const QStringList headers{"触摸通道", "当前值", "基准值", "差值", "门限值", "     ", "触摸通道", "当前值", "基准值", "差值", "门限值"};
    const int widths[] = {70, 65, 65, 65, 65, 40, 70, 65, 65, 65, 65};
    for (int c = 0; c < 11; ++c) {
      QCOMPARE(t.list.horizontalHeaderItem(c)->text(), headers[c]);
      QCOMPARE(t.list.columnWidth(c), widths[c]);
      QCOMPARE(t.list.horizontalHeader()->sectionResizeMode(c), QHeaderView::Fixed);
    }
    for (int r = 0; r < 13; ++r) QCOMPARE(t.list.rowHeight(r), 26);
    QCOMPARE(t.list.ItemText(0, 0), QStringLiteral("TP0"));
    QCOMPARE(t.list.ItemText(11, 6), QStringLiteral("TP23"));
    QCOMPARE(t.list.ItemText(12, 0), QStringLiteral("TP_REF"));
    QCOMPARE(t.list.ItemText(5, 3), QStringLiteral("0"));
    QCOMPARE(t.list.ItemText(12, 10), QStringLiteral("   "));
    // The expected height depends on font and style, so an unstyled header on the same model
    // supplies the base. The product is cut, not rounded: a hint of 24 gives 43.2 and so 43.
    QHeaderView plain(Qt::Horizontal);
    plain.setModel(t.list.model());
    QCOMPARE(t.list.horizontalHeader()->height(), static_cast<int>(plain.sizeHint().height() * 1.8f));
  }

  void coloursOnScreen() {
    Table t;
    t.state.TouchRunning = true;
    t.Feed(0x81, {2});
    t.Feed(0x82, {2, 3, 15});  // TP3 and TP15 share row 3
    QImage shot = Shot(t.list);
    // Reported channels get green names and white values. A row whose channel was not reported
    // stays grey, as does the spacer column even beside reported channels and the reference row.
    QCOMPARE(t.CellColour(shot, 3, 0), QColor(45, 252, 41));
    QCOMPARE(t.CellColour(shot, 3, 6), QColor(45, 252, 41));
    QCOMPARE(t.CellColour(shot, 3, 2), QColor(255, 255, 255));
    QCOMPARE(t.CellColour(shot, 3, 10), QColor(255, 255, 255));
    QCOMPARE(t.CellColour(shot, 12, 0), QColor(123, 141, 255));
    QCOMPARE(t.CellColour(shot, 12, 4), QColor(123, 141, 255));
    QCOMPARE(t.CellColour(shot, 4, 0), QColor(178, 178, 178));
    QCOMPARE(t.CellColour(shot, 3, 5), QColor(178, 178, 178));
    QCOMPARE(t.CellColour(shot, 12, 5), QColor(178, 178, 178));
    // Below the last row: dark slate.
    const QRect last = t.list.visualRect(t.list.model()->index(12, 0));
    QCOMPARE(shot.pixelColor(t.list.viewport()->mapTo(&t.list, last.bottomLeft() + QPoint(4, 8))), QColor(33, 59, 80));
    // Header: blue stripes darkening by one per row, white text.
    const QPoint headerTop = t.list.horizontalHeader()->mapTo(&t.list, QPoint(3, 0));
    QCOMPARE(shot.pixelColor(headerTop), QColor(0, 0, 255));
    // Ten pixels down, the blue has dropped by ten: 255 - 10 = 245.
    QCOMPARE(shot.pixelColor(headerTop + QPoint(0, 10)), QColor(0, 0, 245));
    // Right of the last column the stripes go on.
    const QPoint headerEnd = t.list.horizontalHeader()->mapTo(&t.list, QPoint(t.list.horizontalHeader()->width() - 2, 0));
    // The columns add up to 700 pixels in a list 760 wide, so this makes sure the sampled pixel
    // really lies past the last column.
    QVERIFY(headerEnd.x() > 702);
    QCOMPARE(shot.pixelColor(headerEnd), QColor(0, 0, 255));

    // TP15 (slot 1) touched: its name turns red, TP3 stays green.
    t.Feed(0x88, {0, 0, 0, 2});
    // The earlier image is a snapshot, so a new one is needed after the feed. The mask's last
    // byte, 2, has bit 1 set, which picks the second channel of the 0x82 list {3, 15}.
    shot = Shot(t.list);
    QCOMPARE(t.CellColour(shot, 3, 6), QColor(255, 0, 0));
    QCOMPARE(t.CellColour(shot, 3, 0), QColor(45, 252, 41));
  }

  void valuesAppear() {
    Table t;
    t.state.TouchRunning = true;
    t.Feed(0x82, {1, 5});
    t.Feed(0x83, {1, 0, 0x03, 0xE8});
    t.Feed(0x84, {1, 0, 0x04, 0x00});
    // The value bytes come high byte first: 03 E8 is 1000 for the base and 04 00 is 1024 for the
    // current value. The difference is base minus current, 1000 - 1024 = -24, so it can be
    // negative.
    QCOMPARE(t.list.ItemText(5, 2), QStringLiteral("1000"));
    QCOMPARE(t.list.ItemText(5, 1), QStringLiteral("1024"));
    QCOMPARE(t.list.ItemText(5, 3), QStringLiteral("-24"));
  }

  void editingAThresholdWithEnter() {
    Table t;
    bool polling = true;
    // The gate captures polling by reference, so changing the variable further down closes the
    // gate without installing a new one.
    t.list.SetEditGate([&] { return polling; });
    t.Feed(0x82, {2, 3, 15});
    QSignalSpy committed(&t.list, &CListCtrlCl::editCommitted);

    QTest::mouseDClick(t.list.viewport(), Qt::LeftButton, {}, t.CellCentre(3, 10));
    QVERIFY(t.list.Editor().isVisible());
    QCOMPARE(t.list.Editor().geometry(), t.list.visualRect(t.list.model()->index(3, 10)));
    QCOMPARE(t.list.Editor().text(), QStringLiteral("0"));
    // Focus can arrive through the event loop after the editor is shown, hence the retrying check
    // before any key is sent.
    QTRY_VERIFY(t.list.Editor().hasFocus());
    QTest::keyClick(&t.list.Editor(), Qt::Key_Backspace);
    QTest::keyClicks(&t.list.Editor(), QStringLiteral("12x0"));  // digits only
    QCOMPARE(t.list.Editor().text(), QStringLiteral("120"));
    QTest::keyClick(&t.list.Editor(), Qt::Key_Return);
    QVERIFY(!t.list.Editor().isVisible());
    QCOMPARE(t.list.ItemText(3, 10), QStringLiteral("120"));
    // Hiding the editor after Return also takes its focus away, yet the edit must be reported once
    // only.
    QCOMPARE(committed.size(), 1);
    QCOMPARE(committed[0][0].toInt(), 3);
    QCOMPARE(committed[0][1].toInt(), 10);
    QCOMPARE(committed[0][2].toString(), QStringLiteral("120"));
    // The right half starts at TP12, so row 3 there is channel 3 + 12 = 15.
    QCOMPARE(TouchThresholdChannelAt(3, 10), 15);

    // At most four digits.
    QTest::mouseDClick(t.list.viewport(), Qt::LeftButton, {}, t.CellCentre(3, 4));
    // Opening does not select the old text, so typing appends to the "0" already there, and only
    // 1, 2 and 3 still fit.
    QTest::keyClicks(&t.list.Editor(), QStringLiteral("123456"));
    QCOMPARE(t.list.Editor().text(), QStringLiteral("0123"));
    // Focus elsewhere commits too, once.
    t.list.setFocus();
    QTRY_VERIFY(!t.list.Editor().isVisible());
    QCOMPARE(committed.size(), 2);
    QCOMPARE(t.list.ItemText(3, 4), QStringLiteral("0123"));

    // Escape leaves the cell as it was.
    QTest::mouseDClick(t.list.viewport(), Qt::LeftButton, {}, t.CellCentre(3, 4));
    QTest::keyClicks(&t.list.Editor(), QStringLiteral("9"));
    QTest::keyClick(&t.list.Editor(), Qt::Key_Escape);
    QVERIFY(!t.list.Editor().isVisible());
    QCOMPARE(t.list.ItemText(3, 4), QStringLiteral("0123"));
    // The cell already holds four digits, so the unchanged count is what shows that Escape did not
    // commit.
    QCOMPARE(committed.size(), 2);
    // An emptied editor commits like any other text: no digits, the value 0.
    QTest::mouseDClick(t.list.viewport(), Qt::LeftButton, {}, t.CellCentre(3, 4));
    t.list.Editor().clear();
    QTest::keyClick(&t.list.Editor(), Qt::Key_Enter);
    QVERIFY(!t.list.Editor().isVisible());
    QCOMPARE(t.list.ItemText(3, 4), QString());
    QCOMPARE(committed.size(), 3);
    QCOMPARE(committed[2][2].toString(), QString());
    QCOMPARE(ThresholdFromText(committed[2][2].toString()), 0);

    // Cells of channels the board did not report, names, and any cell while
    // not polling: nothing opens.
    QTest::mouseDClick(t.list.viewport(), Qt::LeftButton, {}, t.CellCentre(4, 4));
    QVERIFY(!t.list.Editor().isVisible());
    QTest::mouseDClick(t.list.viewport(), Qt::LeftButton, {}, t.CellCentre(3, 0));
    QVERIFY(!t.list.Editor().isVisible());
    polling = false;
    // This same cell opened earlier in the test, so only the gate can be keeping it shut now.
    QTest::mouseDClick(t.list.viewport(), Qt::LeftButton, {}, t.CellCentre(3, 10));
    QVERIFY(!t.list.Editor().isVisible());
  }

  // Without a mouse: F2 or Enter on the focused threshold cell opens the
  // editor, and so does the cell's accessible Toggle action; the editor is
  // named after its channel and is in the accessibility tree while open.
  void thresholdEditorWithoutAMouse() {
    QWidget page;
    page.resize(800, 460);
    // The page owns the list. The cells object that refers to it is declared later and is
    // therefore destroyed before the page deletes the list.
    auto* list = new CListCtrlCl(&page);
    list->resize(760, 420);
    InitTouchTable(*list);
    ListTouchTable cells(*list);
    TouchState state;
    TouchReceiver receiver;
    const std::vector<std::uint8_t> channels{2, 3, 15};
    for (std::uint8_t b : TouchReportFrame(0x82, channels)) receiver.Receive(b, state);
    TouchTableRefresher().Show(state.shown, cells);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QSignalSpy committed(list, &CListCtrlCl::editCommitted);

    // Each pass reopens the same cell and appends one digit, so the text grows from "0" to "07",
    // "077" and "0777", which just reaches the four-digit limit.
    for (const Qt::Key key : {Qt::Key_F2, Qt::Key_Return, Qt::Key_Enter}) {
      list->setFocus();
      list->setCurrentCell(3, 4);
      QTest::keyClick(list, key);
      QVERIFY(list->Editor().isVisible());
      QCOMPARE(list->Editor().accessibleName(), QStringLiteral("TP3 门限值"));
      QTest::keyClicks(&list->Editor(), QStringLiteral("7"));
      QTest::keyClick(&list->Editor(), Qt::Key_Return);
      QVERIFY(!list->Editor().isVisible());
    }
    QCOMPARE(committed.size(), 3);
    QCOMPARE(committed.last()[2].toString(), QStringLiteral("0777"));
    list->setCurrentCell(3, 0);  // a name: nothing opens
    QTest::keyClick(list, Qt::Key_F2);
    QVERIFY(!list->Editor().isVisible());
    QVERIFY(list->selectionModel()->selectedIndexes().isEmpty());  // moving never selects

    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(list);
    QVERIFY(table && table->tableInterface());
    QAccessibleInterface* cell = table->tableInterface()->cellAt(3, 10);
    QVERIFY(cell && cell->actionInterface());
    // The current cell is still the name at (3, 0), so the action has to open the cell it is
    // called on, not the current one.
    cell->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QVERIFY(list->Editor().isVisible());
    QCOMPARE(list->Editor().accessibleName(), QStringLiteral("TP15 门限值"));
    QVERIFY(list->selectionModel()->selectedIndexes().isEmpty());
    QAccessibleInterface* found = nullptr;
    QAccessibleInterface* around = QAccessible::queryAccessibleInterface(&page);
    // Only direct children of the page are searched, so the open editor has to be exposed at that
    // level.
    for (int i = 0; i < around->childCount(); ++i)
      if (around->child(i)->role() == QAccessible::EditableText &&
          around->child(i)->text(QAccessible::Name) == QStringLiteral("TP15 门限值"))
        found = around->child(i);
    QVERIFY(found);
    QCOMPARE(found->object(), &list->Editor());
    QTest::keyClicks(&list->Editor(), QStringLiteral("9"));
    QTest::keyClick(&list->Editor(), Qt::Key_Return);
    QCOMPARE(committed.size(), 4);
    QCOMPARE(committed.last()[1].toInt(), 10);
    // The loop above edited column 4 only, so this cell still held "0" before the 9 was typed.
    QCOMPARE(committed.last()[2].toString(), QStringLiteral("09"));
  }

  // A touched key's red name is told as a description too.
  void touchedNameIsDescribed() {
    Table t;
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&t.list);
    // The cell is looked up anew on every call, so each answer reflects the colour at that moment.
    auto described = [&](int row, int column) {
      return table->tableInterface()->cellAt(row, column)->text(QAccessible::Description);
    };
    t.cells.SetCellColour(2, 0, kTouchRed);
    t.cells.SetCellColour(5, 6, kTouchRed);
    QCOMPARE(described(2, 0), QStringLiteral("触摸"));
    QCOMPARE(described(5, 6), QStringLiteral("触摸"));
    t.cells.SetCellColour(2, 0, kTouchGreen);
    QCOMPARE(described(2, 0), QString());
    // Clearing one cell's red must leave the description of another red name in place.
    QCOMPARE(described(5, 6), QStringLiteral("触摸"));
  }

  void noRowStaysHighlighted() {
    Table t;
    QTest::mouseClick(t.list.viewport(), Qt::LeftButton, {}, t.CellCentre(2, 2));
    QVERIFY(t.list.selectionModel()->selectedIndexes().isEmpty());
    // No frame was fed, so an unreported cell's grey is expected; a highlight would show as
    // another colour.
    QCOMPARE(t.CellColour(Shot(t.list), 2, 2), QColor(178, 178, 178));
  }

  void columnBordersCannotBeDragged() {
    Table t;
    QHeaderView* header = t.list.horizontalHeader();
    // The last pixel of column 1, where a resize grip would be: 70 + 65 - 1 = 134.
    const int border = header->sectionViewportPosition(1) + header->sectionSize(1) - 1;
    const QPoint at(border, header->height() / 2);
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, at);
    // The move is built by hand so that it carries the left button as held, which makes it a drag.
    // A resizable column would end at 95 pixels.
    QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(30, 0)), header->viewport()->mapToGlobal(QPointF(at + QPoint(30, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &move);
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, at + QPoint(30, 0));
    QCOMPARE(t.list.columnWidth(1), 65);
  }

  void thresholdText() {
    QCOMPARE(ThresholdFromText(QStringLiteral("300")), 300);
    // A leading zero does not mean octal, and reading stops at the first character that is not a
    // digit; with no digits in front the result is 0.
    QCOMPARE(ThresholdFromText(QStringLiteral("0123")), 123);
    QCOMPARE(ThresholdFromText(QStringLiteral("12ab")), 12);
    QCOMPARE(ThresholdFromText(QStringLiteral("ab")), 0);
  }
};

}  // namespace nrflash

// The application object has to exist before a test creates a widget. The exit code is the number
// of failed tests, so 0 means success.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  nrflash::TouchTableTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "TouchTableTest.moc"
