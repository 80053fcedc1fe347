// SPDX-License-Identifier: MIT
// The write-buffer page: the fresh page, blank images of each flash size,
// loaded images, and the editor's place on the page.
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "core/ChipCatalog.h"
#include "controls/CWriteBuffDlg.h"
#include "tests/gui/GuiTests.h"
#include "tests/gui/HexEditTestSupport.h"

namespace nrflash::test {

namespace {

// True for an empty span as well, so callers check the size separately.
bool AllBytesAre(std::span<const std::uint8_t> data, std::uint8_t value) {
  return std::all_of(data.begin(), data.end(), [&](std::uint8_t b) { return b == value; });
}

QImage CellImage(const QImage& image, const QRect& cell) { return image.copy(cell); }

// The viewport rectangle of a byte's character cell. With 16 bytes per row and the view at the
// top, byte 18 lies in row 1, column 2. Nothing checks that the byte is in view, so scroll to it
// first.
QRect CharCell(const CHexEditBase& edit, std::int64_t byte) {
  const HexEditLayout& l = edit.Layout();
  const int row = static_cast<int>(byte / l.bytesPerRow - edit.TopRow());
  const int column = static_cast<int>(byte % l.bytesPerRow);
  return QRect(l.textArea.left + l.asciiStart - edit.ScrollX() + column * l.charWidth,
               l.textArea.top + row * l.charHeight, l.charWidth, l.charHeight);
}

}  // namespace

class WriteBuffDlgTest : public QObject {
  Q_OBJECT

 private slots:
  void freshPageShows128KOfErasedFlash() {
    CWriteBuffDlg page;
    page.resize(800, 510);
    CHexEditBase& edit = page.HexEdit();
    QVERIFY(ShowActive(page, &edit));

    // The last byte is at 1FFFF, which needs five digits.
    QCOMPARE(edit.AddressDigits(), 5u);
    QVERIFY(edit.ShowAddress());
    QCOMPARE(edit.BytesPerRow(), 16u);
    QVERIFY(edit.ShowAscii());
    // 0x20000 bytes at 16 per row make the 8192 rows expected below.
    QCOMPARE(edit.Data().size(), std::size_t{0x20000});
    QVERIFY(AllBytesAre(edit.Data(), 0xFF));

    // 8192 rows: the scroll bar spans them, addresses run 00000..1FFF0.
    QScrollBar* bar = edit.verticalScrollBar();
    QVERIFY(bar->isVisible());
    // A scroll bar's maximum is the last top row, so one page more gives the total number of rows.
    QCOMPARE(bar->maximum() + bar->pageStep(), 8192);
    QCOMPARE(edit.RowAddressText(0), QStringLiteral("00000"));
    QCOMPARE(edit.RowAddressText(1), QStringLiteral("00010"));
    QCOMPARE(edit.RowHexText(0), QStringLiteral("FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF"));
    QCOMPARE(edit.RowAsciiText(0), QString(16, '.'));
    Key(edit, Qt::Key_End);
    // After End the last full row must be the last of the image: row 8191 times 16 is address
    // 1FFF0.
    const std::int64_t lastShown = edit.TopRow() + edit.Layout().fullRows - 1;
    QCOMPARE(lastShown, std::int64_t{8191});
    QCOMPARE(edit.RowAddressText(lastShown), QStringLiteral("1FFF0"));
    // Row 8192 is one past the end and yields an empty text.
    QCOMPARE(edit.RowAddressText(8192), QString());

    // In the character column an erased byte looks exactly like ".", and
    // unlike a letter.
    Key(edit, Qt::Key_Home);
    // Six hex digits make three bytes: FF (erased), 2E (the full stop itself) and 41 (the letter
    // A).
    QTest::keyClicks(&edit, "FF2E41");
    Key(edit, Qt::Key_Home);
    Key(edit, Qt::Key_Down);  // caret away from row 0
    const QImage image = GrabViewport(edit);
    QCOMPARE(CellImage(image, CharCell(edit, 0)), CellImage(image, CharCell(edit, 1)));
    QVERIFY(CellImage(image, CharCell(edit, 0)) != CellImage(image, CharCell(edit, 2)));
  }

  void blankImageOfEachFlashSize_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("bytes");
    QTest::newRow("8 KB") << "NR7QKM1003" << 0x2000;
    QTest::newRow("16 KB") << "NR7QKM1010" << 0x4000;
    QTest::newRow("32 KB") << "NR7QKM1014" << 0x8000;
  }

  void blankImageOfEachFlashSize() {
    QFETCH(QString, model);
    CWriteBuffDlg page;
    page.resize(800, 510);
    CHexEditBase& edit = page.HexEdit();
    QVERIFY(ShowActive(page, &edit));
    // Some other state first: a loaded image, changed settings, a selection.
    page.SetImage(Counting(0x20000));
    // Settings unlike the defaults, so the checks after ShowBlankImage show that it restores them
    // and did not just find them.
    edit.SetBytesPerRow(8);
    edit.SetShowAscii(false);
    SelectWithKeys(edit, 100, 200);

    const ChipModel* chip = FindChipByName(model.toStdString());
    QVERIFY(chip != nullptr);
    page.ShowBlankImage(FlashCapacityOf(chip->code));

    // QTEST compares with the current row's "bytes" column, which is why only the model is
    // fetched.
    QTEST(static_cast<int>(edit.Data().size()), "bytes");
    QVERIFY(AllBytesAre(edit.Data(), 0xFF));
    QCOMPARE(edit.BytesPerRow(), 16u);
    QVERIFY(edit.ShowAscii());
    // -1 means that nothing is selected.
    QCOMPARE(edit.SelStart(), std::int64_t{-1});
    QCOMPARE(edit.CaretPos(), std::int64_t{0});
    // Ties the layout to the new size: 8 KB is 8192 bytes, hence 512 rows.
    QCOMPARE(edit.Layout().rowCount * 16, static_cast<std::int64_t>(edit.Data().size()));
  }

  void blankImageIsAtMost128K() {
    CWriteBuffDlg page;
    // Twice the limit is cut to 0x20000, and a capacity of zero leaves the buffer empty instead of
    // falling back to a default size.
    page.ShowBlankImage(0x40000);
    QCOMPARE(page.HexEdit().Data().size(), std::size_t{0x20000});
    page.ShowBlankImage(0);
    QVERIFY(page.HexEdit().Data().empty());
  }

  void editingNeverTouchesTheLoadedImage() {
    CWriteBuffDlg page;
    page.resize(800, 510);
    CHexEditBase& edit = page.HexEdit();
    QVERIFY(ShowActive(page, &edit));
    std::vector<std::uint8_t> image = Counting(0x8000);
    const std::vector<std::uint8_t> original = image;
    page.SetImage(image);
    // Each digit is half a byte, so four zeros overwrite bytes 0 and 1 of the view.
    QTest::keyClicks(&edit, "0000");
    QCOMPARE(image, original);  // the view edits its own copy
    image[10] = 0x55;           // and the image's later changes do not reach the view
    // Still 10 although image[10] is now 0x55.
    QCOMPARE(edit.Data()[10], std::uint8_t{10});
    QCOMPARE(edit.Data()[0], std::uint8_t{0});
    QCOMPARE(edit.Data()[1], std::uint8_t{0});
  }

  void editorFillsThePageLessTenPixels() {
    CWriteBuffDlg page;
    page.resize(700, 400);
    QVERIFY(ShowActive(page, &page.HexEdit()));
    // The page is 400 high, the editor 390 at full width; the ten pixels are left free at the
    // bottom.
    QCOMPARE(page.HexEdit().geometry(), QRect(0, 0, 700, 390));
    QVERIFY(page.hasFocus() || page.HexEdit().hasFocus());
  }
};

// Creates no application object, so the caller must have one before the page's widgets are built.
int RunWriteBuffDlgTest(int argc, char** argv) {
  WriteBuffDlgTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace nrflash::test

#include "WriteBuffDlgTest.moc"
