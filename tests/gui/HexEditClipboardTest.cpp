// SPDX-License-Identifier: MIT
// Copy and paste: the raw "BinaryData" form, the text form, where a paste
// lands and what it refuses.
#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include "controls/HexEditClipboard.h"
#include "tests/gui/GuiTests.h"
#include "tests/gui/HexEditTestSupport.h"

namespace nrflash::test {

namespace {

// Checks what Ctrl+C puts on the clipboard and what Ctrl+V writes into the hex editor's data. Raw
// builds a block with a count in front, RawMime wraps it under the binary type named here, and
// Bytes cuts out the part of the data to compare. Tests hand the editor a RecordingClipboard
// through SetClipboard before the first copy or paste; copyReachesTheSystemClipboard leaves that
// out and reads the application's clipboard. The _data functions feed rows to the test of the same
// name.
const QString kBinaryData = QString::fromLatin1(kBinaryDataMimeType);

// The count goes in front as four bytes, lowest first: Raw(3, "abc") gives 03 00 00 00 61 62 63.
// It is not compared with the length of bytes, so tests can build blocks whose count is wrong.
QByteArray Raw(std::uint32_t count, const QByteArray& bytes) {
  QByteArray block;
  for (int shift = 0; shift < 32; shift += 8) block.append(static_cast<char>((count >> shift) & 0xFF));
  return block + bytes;
}

// The object comes from the heap without a parent, so the caller must pass it on or delete it.
QMimeData* RawMime(const QByteArray& block) {
  auto* mime = new QMimeData;
  mime->setData(kBinaryData, block);
  return mime;
}

// Makes a deep copy, so the result outlives a temporary vector such as Counting(64). There is no
// range check: from + count must stay within the data.
QByteArray Bytes(std::span<const std::uint8_t> data, std::size_t from, std::size_t count) {
  return QByteArray(reinterpret_cast<const char*>(data.data() + from), static_cast<qsizetype>(count));
}

}  // namespace

class HexEditClipboardTest : public QObject {
  Q_OBJECT

 private slots:
  void copyPutsBothForms_data() {
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QString>("text");
    // The 33 bytes split into 11, 16 and 6 as in the view. The first line is indented by 15
    // blanks, three for each of the five columns before byte 5.
    QTest::newRow("5..37: three lines in the view's columns")
        << 5 << 37
        << QString(15, ' ') + "05 06 07 08 09 0A 0B 0C 0D 0E 0F\n"
                              "10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F\n"
                              "20 21 22 23 24 25\n";
    QTest::newRow("18 bytes: still aligned")
        << 5 << 22 << QString(15, ' ') + "05 06 07 08 09 0A 0B 0C 0D 0E 0F\n10 11 12 13 14 15 16\n";
    // One byte fewer than the row above switches the layout: no indent, and lines count 16 bytes
    // from the first selected one, not from the view's row start.
    QTest::newRow("17 bytes: from column 0, a break after 16")
        << 5 << 21 << "05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14\n15\n";
    QTest::newRow("one byte") << 250 << 250 << "FA\n";
    QTest::newRow("one whole row") << 16 << 31 << "10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F\n";
  }

  void copyPutsBothForms() {
    QFETCH(int, first);
    QFETCH(int, last);
    ShownHexEdit edit(Counting(300));
    QVERIFY(edit.Show());
    RecordingClipboard clipboard;
    edit->SetClipboard(&clipboard);
    // The range is checked before the copy, so a selection that went wrong is not taken for a copy
    // error.
    SelectWithKeys(*edit, first, last);
    QCOMPARE(edit->SelStart(), std::int64_t{first});
    QCOMPARE(edit->SelEnd(), std::int64_t{last});

    Key(*edit, Qt::Key_C, Qt::ControlModifier);
    // Both forms must arrive in a single set, since a second one would replace the first.
    QCOMPARE(clipboard.sets, 1);
    const QMimeData* mime = clipboard.MimeData();
    QTEST(mime->text(), "text");
    // Both ends belong to the selection, hence the + 1: 5..37 is 33 bytes.
    const auto count = static_cast<std::uint32_t>(last - first + 1);
    QCOMPARE(mime->data(kBinaryData), Raw(count, Bytes(edit->Data(), first, count)));
  }

  void copyWithoutSelectionDoesNothing() {
    ShownHexEdit edit(Counting(300));
    QVERIFY(edit.Show());
    RecordingClipboard clipboard;
    edit->SetClipboard(&clipboard);
    Key(*edit, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard.sets, 0);
  }

  void copyReachesTheSystemClipboard() {
    ShownHexEdit edit(Counting(300));
    QVERIFY(edit.Show());
    SelectWithKeys(*edit, 0x41, 0x43);
    Key(*edit, Qt::Key_C, Qt::ControlModifier);
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    QVERIFY(mime != nullptr);
    QCOMPARE(mime->text(), QStringLiteral("41 42 43\n"));
    QCOMPARE(mime->data(kBinaryData), Raw(3, "ABC"));
  }

  void pasteIsCutAtTheEnd() {
    ShownHexEdit edit(std::vector<std::uint8_t>(0x20000, 0xFF));
    QVERIFY(edit.Show());
    RecordingClipboard clipboard;
    edit->SetClipboard(&clipboard);
    clipboard.SetMimeData(RawMime(Raw(10, "0123456789")));
    QSignalSpy changed(edit.edit.get(), &CHexEditBase::changed);

    // End stops on the low nibble of byte 131071. Three nibbles left pass its high nibble and the
    // low one of 131070, which leaves room for two of the ten pasted bytes.
    Key(*edit, Qt::Key_End);
    Key(*edit, Qt::Key_Left, Qt::NoModifier, 3);  // byte 131070, high nibble
    QCOMPARE(edit->CaretPos(), std::int64_t{131070});
    Key(*edit, Qt::Key_V, Qt::ControlModifier);

    QCOMPARE(edit->Data().size(), std::size_t{0x20000});
    // The literal is split because a hex escape would otherwise take in the digits 0 and 1 that
    // follow.
    QCOMPARE(Bytes(edit->Data(), 131068, 4), QByteArray("\xFF\xFF" "01"));
    QCOMPARE(edit->SelStart(), std::int64_t{131070});
    QCOMPARE(edit->SelEnd(), std::int64_t{131071});
    QCOMPARE(edit->CaretPos(), std::int64_t{131071});
    QCOMPARE(edit->CaretHighNibble(), false);
    // One signal for the whole paste, not one for each byte.
    QCOMPARE(changed.count(), 1);
  }

  void pasteStartsAtTheSelectionAndScrollsToIt() {
    ShownHexEdit edit(Counting(0x20000));
    QVERIFY(edit.Show());
    RecordingClipboard clipboard;
    edit->SetClipboard(&clipboard);
    // Copy 40 bytes from the start, then paste them over a selection far
    // down whose start is not the caret, scrolled out of view.
    SelectWithKeys(*edit, 0, 39);
    Key(*edit, Qt::Key_C, Qt::ControlModifier);
    SelectWithKeys(*edit, 70000, 70003);
    // 5000 notches up are more than the 4375 rows above byte 70000, so the view ends at the top.
    Wheel(*edit, 120 * 5000);
    QVERIFY(!edit->CaretRect().has_value());

    Key(*edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(Bytes(edit->Data(), 70000, 40), Bytes(edit->Data(), 0, 40));
    // The first byte after the pasted 40 keeps its old value, 0x98.
    QCOMPARE(edit->Data()[70040], std::uint8_t{70040 & 0xFF});
    QCOMPARE(edit->SelStart(), std::int64_t{70000});
    QCOMPARE(edit->SelEnd(), std::int64_t{70039});
    QVERIFY(edit->CaretRect().has_value());
    QVERIFY(edit->TopRow() <= 70000 / 16);
  }

  void pasteRefuses_data() {
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("raw");
    QTest::addColumn<QByteArray>("block");
    // The block itself is valid, so only the read-only state can cause the refusal.
    QTest::newRow("read-only") << true << true << Raw(3, "abc");
    QTest::newRow("text only") << false << false << QByteArray("41 42 43");
    QTest::newRow("count larger than the block") << false << true << Raw(9, "abc");
    // The length is given because the second byte is zero, where a plain C string would end.
    QTest::newRow("block shorter than its count field") << false << true << QByteArray("\x03\x00", 2);
    QTest::newRow("zero bytes") << false << true << Raw(0, "abc");
  }

  void pasteRefuses() {
    QFETCH(bool, readOnly);
    QFETCH(bool, raw);
    QFETCH(QByteArray, block);
    ShownHexEdit edit(Counting(64));
    QVERIFY(edit.Show());
    RecordingClipboard clipboard;
    edit->SetClipboard(&clipboard);
    auto* mime = new QMimeData;
    if (raw) {
      mime->setData(kBinaryData, block);
    } else {
      mime->setText(QString::fromLatin1(block));
    }
    clipboard.SetMimeData(mime);
    edit->SetReadOnly(readOnly);
    QSignalSpy changed(edit.edit.get(), &CHexEditBase::changed);
    // CanPaste looks at the format and the read-only state, not at the block. It is true for the
    // three malformed rows, so the paste itself has to turn them down.
    QCOMPARE(edit->CanPaste(), raw && !readOnly);

    // Moves to byte 2, high nibble, so that a refused paste which still moved the caret would
    // show.
    Key(*edit, Qt::Key_Right, Qt::NoModifier, 4);
    Key(*edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(Bytes(edit->Data(), 0, 64), Bytes(Counting(64), 0, 64));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(edit->SelStart(), std::int64_t{-1});
    QCOMPARE(edit->CaretPos(), std::int64_t{2});
  }

  void longerBlockThanItsCountPastesTheCount() {
    ShownHexEdit edit(Counting(64));
    QVERIFY(edit.Show());
    RecordingClipboard clipboard;
    edit->SetClipboard(&clipboard);
    // The count says 2 but six bytes follow. The four zeros must not be written, so byte 2 keeps
    // its 0x02.
    clipboard.SetMimeData(RawMime(Raw(2, QByteArray("xy\0\0\0\0", 6))));
    Key(*edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(Bytes(edit->Data(), 0, 3), QByteArray("xy\x02", 3));
    QCOMPARE(edit->SelEnd(), std::int64_t{1});
  }
};

int RunHexEditClipboardTest(int argc, char** argv) {
  HexEditClipboardTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace nrflash::test

#include "HexEditClipboardTest.moc"
