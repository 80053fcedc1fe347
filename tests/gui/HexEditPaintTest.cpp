// SPDX-License-Identifier: MIT
// What the hex editor paints: column colours, the selection focused and
// not, the caret, an empty control, and the fixed-pitch font rule.
#include <QFontInfo>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "tests/gui/GuiTests.h"
#include "tests/gui/HexEditTestSupport.h"

namespace nrflash::test {

namespace {

// Client rectangle of the hex digits of bytes first..last of one view row.
QRect DigitsRect(const CHexEditBase& edit, std::int64_t first, std::int64_t last) {
  // DigitPoint lies one pixel right of the digit's left edge at half the cell height, so
  // subtracting (1, charHeight / 2) gives the cell's top-left corner.
  const QPoint a = DigitPoint(edit, first, true) - QPoint(1, edit.Layout().charHeight / 2);
  const QPoint b = DigitPoint(edit, last, false) - QPoint(1, edit.Layout().charHeight / 2);
  // A QRect made from two points includes both corners, hence the - 1. The height is that of the
  // first byte's row, so first and last must share a row. The blanks between bytes are inside: at
  // 16 bytes per row, 17..21 runs from cell 3 * 1 = 3 to cell 3 * 5 + 1 = 16, which is 14 cells.
  return QRect(a, QPoint(b.x() + edit.Layout().charWidth - 1, a.y() + edit.Layout().charHeight - 1));
}

// Client rectangle of the character cell of `byte`.
QRect CharCell(const CHexEditBase& edit, std::int64_t byte) {
  const HexEditLayout& l = edit.Layout();
  // Subtracting TopRow turns a data row into a view row. With 16 bytes per row and nothing
  // scrolled, byte 18 is in row 1, column 2.
  const int row = static_cast<int>(byte / l.bytesPerRow - edit.TopRow());
  const int column = static_cast<int>(byte % l.bytesPerRow);
  return QRect(l.textArea.left + l.asciiStart - edit.ScrollX() + column * l.charWidth,
               l.textArea.top + row * l.charHeight, l.charWidth, l.charHeight);
}

// The limit separates black from the address colours: the blue digits sum to 27 + 27 + 255 = 309
// and their background to 623, so neither they nor a blend of them counts as dark.
bool IsDark(QColor c) { return c.red() + c.green() + c.blue() < 200; }

}  // namespace

// Each slot builds its own control, brings it into a state with real key and focus events, grabs
// the viewport and counts pixels in rectangles derived from Layout(). Counts are exact where no
// glyph can be, and a share or merely non-zero where the font decides how many pixels the text
// covers. Q_OBJECT in a .cpp needs the .moc include at the end.
class HexEditPaintTest : public QObject {
  Q_OBJECT

 private slots:
  void columnColours() {
    const QColor addressBack(221, 185, 217);
    const QColor addressText(27, 27, 255);
    const QColor grey(205, 205, 198);  // hex, character and window background
    const QColor black(0, 0, 0);
    // 0x20000 bytes make 8192 rows of 16, far more than the window is high, so the strips are
    // filled from top to bottom. The last address, 1FFFF, uses all five address digits.
    ShownHexEdit edit(Counting(0x20000));
    QVERIFY(edit.Show());
    // Show() leaves the control focused, and a focused control inverts the caret's cell. Without
    // focus the image holds only the plain column colours.
    edit->clearFocus();
    const QImage image = GrabViewport(*edit);
    const HexEditLayout& l = edit->Layout();
    const int top = l.textArea.top;
    const int height = l.textArea.Height();

    // Margins are window background.
    const QRect client = edit->viewport()->rect();
    QCOMPARE(CountColour(image, QRect(0, 0, client.width(), 5), grey), client.width() * 5);
    QCOMPARE(CountColour(image, QRect(0, 0, 3, client.height()), grey), 3 * client.height());

    // Address strip: its own background with blue digits and nothing dark.
    const QRect address(l.textArea.left, top, l.addressWidth - 5, height);
    // Glyphs and their smoothed edges take an unknown part of the strip, so only a majority of
    // background is required.
    QVERIFY(CountColour(image, address, addressBack) > address.width() * height / 2);
    QVERIFY(CountColour(image, address, addressText) > 0);
    QCOMPARE(CountPixels(image, address, IsDark), 0);
    // The 5-pixel gap after it is background.
    const QRect gap(l.textArea.left + l.addressWidth - 5, top, 5, height);
    QCOMPARE(CountColour(image, gap, grey), gap.width() * gap.height());

    // Hex and character strips: grey with black text, no blue.
    const auto blue = [](QColor c) { return c.blue() > c.red() + 60; };
    const QRect hex(l.textArea.left + l.hexStart, top, l.hexWidth - 5, height);
    QVERIFY(CountColour(image, hex, grey) > hex.width() * height / 2);
    QVERIFY(CountColour(image, hex, black) > 0);
    // Blue has to exceed red by more than 60. Address text does, by 228, while the grey and its
    // blends with black never have more blue than red, so a hit would be address text in the wrong
    // column.
    QCOMPARE(CountPixels(image, hex, blue), 0);
    const QRect chars(l.textArea.left + l.asciiStart, top, l.asciiWidth, height);
    QVERIFY(CountColour(image, chars, grey) > chars.width() * height / 2);
    QVERIFY(CountColour(image, chars, black) > 0);
    QCOMPARE(CountPixels(image, chars, blue), 0);
  }

  void emptyControlShowsOnlyBackground() {
    ShownHexEdit edit(std::vector<std::uint8_t>{});
    QVERIFY(edit.Show());
    const QImage image = GrabViewport(*edit);
    QCOMPARE(CountColour(image, image.rect(), edit->Colours().windowBackground), image.width() * image.height());
    // Show() has already confirmed the focus, so the missing caret is due to the missing data and
    // not to a lost focus.
    QVERIFY(!edit->CaretRect().has_value());
  }

  void selectionColoursFollowTheFocus() {
    QWidget window;
    auto* edit = new CHexEditBase(&window);
    // Exists only to take the focus away from the hex editor within the same active window.
    auto* other = new QLineEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(edit);
    layout->addWidget(other);
    window.resize(800, 500);
    edit->SetData(Counting(300));
    QVERIFY(ShowActive(window, edit));
    // Home, one Down and two Rights reach the high nibble of byte 17; six Shift+Rights then extend
    // to byte 20.
    SelectWithKeys(*edit, 17, 20);
    Key(*edit, Qt::Key_Right, Qt::ShiftModifier, 2);  // caret off the selected cells: 17..21
    const HexEditColours colours = edit->Colours();
    // The checks below tell the two states apart by colour alone, so they need two different
    // colours.
    QVERIFY(colours.selectionBackground != colours.inactiveSelectionBackground);

    const QRect selected = DigitsRect(*edit, 17, 21);
    // Bytes 22..25 are in the same row as the selection, as DigitsRect requires, and start right
    // after it.
    const QRect outside = DigitsRect(*edit, 22, 25);
    const int area = selected.width() * selected.height();

    QImage image = GrabViewport(*edit);
    QVERIFY(CountColour(image, selected, colours.selectionBackground) > area / 2);
    QCOMPARE(CountColour(image, outside, colours.selectionBackground), 0);
    // The character column never shows the selection.
    QCOMPARE(CountColour(image, CharCell(*edit, 18), colours.selectionBackground), 0);

    other->setFocus();
    QVERIFY(!edit->hasFocus());
    image = GrabViewport(*edit);
    QCOMPARE(CountColour(image, selected, colours.selectionBackground), 0);
    QVERIFY(CountColour(image, selected, colours.inactiveSelectionBackground) > area / 2);

    // Single-line mode shows the selection only while focused.
    edit->SetMultiLine(false);
    edit->setFocus();
    // The count above zero while focused shows that the rectangle is the right one; otherwise the
    // two zero counts after the focus change would prove nothing.
    SelectWithKeys(*edit, 1, 3);
    image = GrabViewport(*edit);
    const QRect oneLine = DigitsRect(*edit, 1, 3);
    QVERIFY(CountColour(image, oneLine, colours.selectionBackground) > 0);
    other->setFocus();
    image = GrabViewport(*edit);
    QCOMPARE(CountColour(image, oneLine, colours.inactiveSelectionBackground), 0);
    QCOMPARE(CountColour(image, oneLine, colours.selectionBackground), 0);
  }

  void caretInvertsItsCellOnlyWithFocus() {
    QWidget window;
    auto* edit = new CHexEditBase(&window);
    auto* other = new QLineEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(edit);
    layout->addWidget(other);
    window.resize(600, 400);
    edit->SetData(Counting(300));
    QVERIFY(ShowActive(window, edit));
    Key(*edit, Qt::Key_Down);
    // Down goes from byte 0 to byte 16; the three Rights step to 16 low, 17 high and 17 low.
    Key(*edit, Qt::Key_Right, Qt::NoModifier, 3);  // byte 17, low nibble
    // Kept as a copy, because CaretRect() is empty once the focus has gone and the pixel loops
    // still need the rectangle.
    const auto caret = edit->CaretRect();
    QVERIFY(caret.has_value());
    // Here the y offset is one less than half the cell, so the caret begins one pixel below the
    // top of the row.
    QCOMPARE(caret->topLeft(), DigitPoint(*edit, 17, false) - QPoint(1, edit->Layout().charHeight / 2 - 1));
    const QImage focused = GrabViewport(*edit);

    other->setFocus();
    QVERIFY(!edit->CaretRect().has_value());
    const QImage unfocused = GrabViewport(*edit);

    int inverted = 0;
    for (int y = caret->top(); y <= caret->bottom(); ++y) {
      for (int x = caret->left(); x <= caret->right(); ++x) {
        const QColor a = focused.pixelColor(x, y);
        const QColor b = unfocused.pixelColor(x, y);
        // Grey (205, 205, 198) must turn into (50, 50, 57). As 255 is odd, no channel value is its
        // own inverse, so an unchanged pixel can never be counted.
        if (a.red() == 255 - b.red() && a.green() == 255 - b.green() && a.blue() == 255 - b.blue()) ++inverted;
      }
    }
    QCOMPARE(inverted, caret->width() * caret->height());
    // Nothing else differs.
    QImage rest = focused;
    QImage restUnfocused = unfocused;
    // Blacking out the caret cell in both copies lets one whole-image comparison cover everything
    // else. The copies detach on the first write, so the two grabs stay as they were.
    for (QImage* img : {&rest, &restUnfocused}) {
      for (int y = caret->top(); y <= caret->bottom(); ++y)
        for (int x = caret->left(); x <= caret->right(); ++x) img->setPixelColor(x, y, Qt::black);
    }
    QCOMPARE(rest, restUnfocused);
  }

  void onlyFixedPitchFontsAreTaken() {
    ShownHexEdit edit(Counting(300));
    QVERIFY(edit.Show());
    const QFont before = edit->font();
    const int charWidth = edit->Layout().charWidth;

    QFont proportional(QStringLiteral("DejaVu Sans"), 14);
    // Qt substitutes another font when the family is not installed. QFontInfo describes the font
    // really used, and a fixed-pitch substitute could not test the refusal.
    if (QFontInfo(proportional).fixedPitch()) QSKIP("no proportional font installed");
    edit->setFont(proportional);
    QCOMPARE(edit->font(), before);
    QCOMPARE(edit->Layout().charWidth, charWidth);

    QFont larger = before;
    // pointSize() is -1 for a font whose size was set in pixels, so the unit that is in use has to
    // be doubled.
    if (before.pointSize() > 0) {
      larger.setPointSize(before.pointSize() * 2);
    } else {
      larger.setPixelSize(before.pixelSize() * 2);
    }
    edit->setFont(larger);
    QCOMPARE(edit->font(), larger);
    QVERIFY(edit->Layout().charWidth > charWidth);
    // The columns move with the new cells: a click on byte 21 still hits it.
    Click(*edit, DigitPoint(*edit, 21, false));
    // DigitPoint reads the new layout, so the click lands on byte 21 only if hit testing uses the
    // same enlarged cells.
    QCOMPARE(edit->CaretPos(), std::int64_t{21});
    QCOMPARE(edit->CaretHighNibble(), false);
  }
};

// The result is Qt Test's own, zero when no test failed.
int RunHexEditPaintTest(int argc, char** argv) {
  HexEditPaintTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace nrflash::test

#include "HexEditPaintTest.moc"
