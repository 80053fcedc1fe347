// SPDX-License-Identifier: MIT
// The hex editor's geometry on fixed character cells (7 x 14 pixels): where
// the columns are, how many rows fit, what a point hits, where the caret is.
#include <QTest>

#include "controls/HexEditLayout.h"
#include "tests/gui/GuiTests.h"

namespace nrflash::test {

namespace {

HexEditLayoutInput PageInput(int width, int height, std::int64_t length) {
  HexEditLayoutInput in;
  in.clientWidth = width;
  in.clientHeight = height;
  in.charWidth = 7;
  in.charHeight = 14;
  in.multiLine = true;
  in.addressDigits = 5;
  in.bytesPerRow = 16;
  in.showAddress = true;
  in.showAscii = true;
  in.dataLength = length;
  return in;
}

}  // namespace

class HexEditLayoutTest : public QObject {
  Q_OBJECT

 private slots:
  void pageColumnsAndRows() {
    const HexEditLayout l = ComputeHexEditLayout(PageInput(800, 500, 0x20000));
    QCOMPARE(l.textArea, (HexEditRect{5, 5, 795, 495}));
    QCOMPARE(l.fullRows, 35);
    QCOMPARE(l.visibleRows, 35);
    QCOMPARE(l.addressWidth, 5 * 7 + 5);
    QCOMPARE(l.hexStart, 40);
    QCOMPARE(l.hexWidth, 7 * 47 + 5);
    QCOMPARE(l.asciiStart, 40 + 334);
    QCOMPARE(l.asciiWidth, 16 * 7);
    QCOMPARE(l.contentWidth, std::int64_t{374 + 112 + 5});
    QCOMPARE(l.rowCount, std::int64_t{8192});
    QCOMPARE(l.maxTopRow, std::int64_t{8192 - 35});
    QCOMPARE(l.maxScrollX, 0);
  }

  void partialLastRowIsVisibleButNotFull() {
    const HexEditLayout l = ComputeHexEditLayout(PageInput(800, 501, 0x20000));
    QCOMPARE(l.fullRows, 35);
    QCOMPARE(l.visibleRows, 36);
    QCOMPARE(l.maxTopRow, std::int64_t{8192 - 35});
  }

  void edgeInputs() {
    // No columns besides hex, narrow view: scrolls sideways.
    HexEditLayoutInput in = PageInput(200, 100, 40);
    in.showAddress = false;
    in.showAscii = false;
    HexEditLayout l = ComputeHexEditLayout(in);
    QCOMPARE(l.hexStart, 0);
    QCOMPARE(l.contentWidth, std::int64_t{334 + 5});
    QCOMPARE(l.maxScrollX, 339 - 190);
    QCOMPARE(l.rowCount, std::int64_t{3});
    QCOMPARE(l.maxTopRow, std::int64_t{0});  // 3 rows fit in 6

    // Single line: no margins, every byte on one row.
    in.multiLine = false;
    l = ComputeHexEditLayout(in);
    QCOMPARE(l.textArea, (HexEditRect{0, 0, 200, 100}));
    QCOMPARE(l.bytesPerRow, std::int64_t{40});
    QCOMPARE(l.rowCount, std::int64_t{1});

    // Zero bytes per row behaves as one.
    in = PageInput(800, 500, 10);
    in.bytesPerRow = 0;
    l = ComputeHexEditLayout(in);
    QCOMPARE(l.bytesPerRow, std::int64_t{1});
    QCOMPARE(l.rowCount, std::int64_t{10});

    // A client smaller than the margins has no rows and no negative sizes.
    l = ComputeHexEditLayout(PageInput(6, 8, 100));
    QCOMPARE(l.textArea.Width(), 0);
    QCOMPARE(l.textArea.Height(), 0);
    QCOMPARE(l.visibleRows, 0);
  }

  void hitTest_data() {
    QTest::addColumn<std::int64_t>("length");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<std::int64_t>("byte");
    QTest::addColumn<bool>("high");
    // Hex text starts at x = 5 + 40; each byte is 21 pixels (3 cells).
    QTest::newRow("first digit") << std::int64_t{0x20000} << 46 << 10 << std::int64_t{0} << true;
    QTest::newRow("second digit") << std::int64_t{0x20000} << 53 << 10 << std::int64_t{0} << false;
    QTest::newRow("space after a byte") << std::int64_t{0x20000} << 60 << 10 << std::int64_t{0} << false;
    QTest::newRow("right half of a cell") << std::int64_t{0x20000} << 64 << 24 << std::int64_t{17} << true;
    QTest::newRow("address column") << std::int64_t{0x20000} << 0 << 24 << std::int64_t{16} << true;
    QTest::newRow("character column") << std::int64_t{0x20000} << 790 << 24 << std::int64_t{31} << false;
    QTest::newRow("above the text") << std::int64_t{0x20000} << 46 << 0 << std::int64_t{0} << true;
    QTest::newRow("below the text: last visible row") << std::int64_t{0x20000} << 46 << 1000 << std::int64_t{34 * 16} << true;
    QTest::newRow("past the end") << std::int64_t{20} << 46 + 21 * 10 << 24 << std::int64_t{19} << false;
  }

  void hitTest() {
    QFETCH(std::int64_t, length);
    QFETCH(int, x);
    QFETCH(int, y);
    const HexEditLayout l = ComputeHexEditLayout(PageInput(800, 500, length));
    const auto hit = HitTestHexEdit(l, length, 0, 0, x, y);
    QVERIFY(hit.has_value());
    QTEST(hit->byte, "byte");
    QTEST(hit->highNibble, "high");
  }

  void hitTestWithoutDataHitsNothing() {
    const HexEditLayout l = ComputeHexEditLayout(PageInput(800, 500, 0));
    QVERIFY(!HitTestHexEdit(l, 0, 0, 0, 50, 10).has_value());
  }

  void caretCell() {
    const HexEditLayout l = ComputeHexEditLayout(PageInput(800, 500, 0x20000));
    // Byte 17 (row 1, column 1), low nibble.
    QCOMPARE(HexEditCaretRect(l, 0, 0, 17, false), (std::optional<HexEditRect>(HexEditRect{73, 20, 80, 33})));
    // One row scrolled away: row 0 of the view.
    QCOMPARE(HexEditCaretRect(l, 1, 0, 17, true), (std::optional<HexEditRect>(HexEditRect{66, 6, 73, 19})));
    // Rows above and below the view have no caret.
    QVERIFY(!HexEditCaretRect(l, 2, 0, 17, true).has_value());
    QVERIFY(!HexEditCaretRect(l, 0, 0, 35 * 16, true).has_value());
  }

  void caretCutAtTheTextEdges() {
    HexEditLayoutInput in = PageInput(100, 100, 0x100);
    const HexEditLayout l = ComputeHexEditLayout(in);
    // Scrolled so that byte 0's first digit starts 3 pixels left of the text.
    const int scrollX = 40 + 3;
    QCOMPARE(HexEditCaretRect(l, 0, scrollX, 0, true), (std::optional<HexEditRect>(HexEditRect{5, 6, 9, 19})));
    // Byte 15 lies far right of a 90-pixel text area.
    QVERIFY(!HexEditCaretRect(l, 0, 0, 15, true).has_value());
  }

  void scrollToShow() {
    const HexEditLayout l = ComputeHexEditLayout(PageInput(800, 501, 0x20000));  // 35 full rows
    QCOMPARE(TopRowToShow(l, 100, 50), std::int64_t{50});            // above: becomes the top row
    QCOMPARE(TopRowToShow(l, 100, 134), std::int64_t{100});          // last full row: no move
    QCOMPARE(TopRowToShow(l, 100, 135), std::int64_t{101});          // partial row: becomes the last full row
    QCOMPARE(TopRowToShow(l, 0, 8191), std::int64_t{8192 - 35});     // clipped to the maximum

    const HexEditLayout narrow = ComputeHexEditLayout(PageInput(200, 100, 0x100));  // 190-pixel text
    QCOMPARE(ScrollXToShow(narrow, 0, 15), 40 + 15 * 21 + 14 - 190);  // right: digits end at the edge
    QCOMPARE(ScrollXToShow(narrow, 200, 2), 40 + 2 * 21);             // left: digits start at the edge
    QCOMPARE(ScrollXToShow(narrow, 100, 4), 100);                     // visible: no move
  }
};

int RunHexEditLayoutTest(int argc, char** argv) {
  HexEditLayoutTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace nrflash::test

#include "HexEditLayoutTest.moc"
