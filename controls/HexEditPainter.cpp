// SPDX-License-Identifier: MIT
#include "controls/HexEditPainter.h"

#include <algorithm>

#include <QFontMetrics>
#include <QGlyphRun>
#include <QList>
#include <QPainter>
#include <QPointF>
#include <QString>

#include "controls/HexEditText.h"

namespace nrflash {

namespace {

// Characters of one colour, each at its own baseline point.
class GlyphBatch {
 public:
  // The batch keeps references only, so the font and the table must outlive it; Paint passes its
  // own members and drops the batches on return.
  GlyphBatch(const QRawFont& raw, const std::array<quint32, 128>& glyphs) : raw_(raw), glyphs_(glyphs) {}

  void Add(char c, qreal x, qreal baseline) {
    chars_.push_back(c);
    positions_.push_back(QPointF(x, baseline));
  }

  void Draw(QPainter& painter, const QColor& colour) const {
    if (chars_.isEmpty()) return;
    painter.setPen(colour);
    if (raw_.isValid()) {
      QList<quint32> indexes;
      indexes.reserve(chars_.size());
      // The mask keeps the index inside the 128-entry table. A character outside the printable
      // range lands on glyph 0, as SetFont leaves those entries cleared.
      for (char c : chars_) indexes.push_back(glyphs_[static_cast<unsigned char>(c) & 0x7F]);
      QGlyphRun run;
      run.setRawFont(raw_);
      run.setGlyphIndexes(indexes);
      run.setPositions(positions_);
      // The positions are already in painter coordinates, so the run itself is placed at the
      // origin.
      painter.drawGlyphRun(QPointF(0, 0), run);
      return;
    }
    // No raw access to this font: the slow way, one character at a time.
    for (qsizetype i = 0; i < chars_.size(); ++i) painter.drawText(positions_[i], QString(QLatin1Char(chars_[i])));
  }

 private:
  const QRawFont& raw_;
  const std::array<quint32, 128>& glyphs_;
  QList<char> chars_;
  QList<QPointF> positions_;
};

// Columns [first, last] of a column of `cellWidth`-wide cells (every
// `pitch` pixels from `start`) that meet the pixel range [left, right).
std::pair<std::int64_t, std::int64_t> VisibleCells(std::int64_t start, std::int64_t pitch, std::int64_t cellWidth,
                                                   std::int64_t count, std::int64_t left, std::int64_t right) {
  // May include a cell just outside the range, which the clip hides. With start 100, pitch 30,
  // cellWidth 20 and left 200 this gives 80 / 30 = 2, though cell 2 ends at 180. When count is 0,
  // last becomes -1 and the caller's loop does not run.
  std::int64_t first = std::max<std::int64_t>(0, (left - start - cellWidth) / pitch);
  std::int64_t last = std::min<std::int64_t>(count - 1, (right - start) / pitch + 1);
  return {first, last};
}

}  // namespace

void HexEditPainter::SetFont(const QFont& font) {
  font_ = font;
  raw_ = QRawFont::fromFont(font);
  ascent_ = QFontMetrics(font).ascent();
  // Clears the previous font's indexes first, since the return below can leave the table unfilled;
  // Draw then takes its drawText path and does not read it.
  glyphs_.fill(0);
  if (!raw_.isValid()) return;
  QString printable;
  for (int c = 0x20; c < 0x7F; ++c) printable.append(QLatin1Char(static_cast<char>(c)));
  const QList<quint32> indexes = raw_.glyphIndexesForString(printable);
  // Entry i belongs to character 0x20 + i, so 'A' (0x41) is filled from indexes[33].
  for (qsizetype i = 0; i < indexes.size() && i < printable.size(); ++i) glyphs_[0x20 + i] = indexes[i];
}

void HexEditPainter::Paint(QPainter& painter, const HexEditFrame& f, const HexEditColours& c) const {
  // Comes before the early return so that a view without data is still cleared. That return also
  // skips the caret.
  painter.fillRect(QRect(QPoint(0, 0), f.clientSize), c.windowBackground);
  const std::int64_t length = static_cast<std::int64_t>(f.data.size());
  if (f.layout == nullptr || length == 0) return;

  const HexEditLayout& l = *f.layout;
  const int cw = l.charWidth;
  const int ch = l.charHeight;
  const QRect text(l.textArea.left, l.textArea.top, l.textArea.Width(), l.textArea.Height());
  painter.setFont(font_);
  // The two extra pixels on each side recur in the visible range and in the selection clamp below;
  // change them together.
  painter.setClipRect(text.adjusted(-2, 0, 2, 0));

  // Content x of a column position, in client pixels.
  const int x0 = text.left() - f.scrollX;
  if (f.showAddress) painter.fillRect(x0, text.top(), l.addressWidth - kHexEditMargin, text.height(), c.addressBackground);
  painter.fillRect(x0 + l.hexStart, text.top(), l.hexWidth - kHexEditMargin, text.height(), c.hexBackground);
  if (f.showAscii) painter.fillRect(x0 + l.asciiStart, text.top(), l.asciiWidth, text.height(), c.asciiBackground);

  const QColor& selBack = f.focused ? c.selectionBackground : c.inactiveSelectionBackground;
  const QColor& selText = f.focused ? c.selectionText : c.inactiveSelectionText;

  GlyphBatch addresses(raw_, glyphs_);
  GlyphBatch hex(raw_, glyphs_);
  GlyphBatch hexSelected(raw_, glyphs_);
  GlyphBatch chars(raw_, glyphs_);

  // Only the cells that meet the text area (the single-line view is one
  // very long row).
  const std::int64_t left = f.scrollX - 2;
  const std::int64_t right = std::int64_t{f.scrollX} + text.width() + 2;
  const auto [hexFirst, hexLast] = VisibleCells(l.hexStart, 3 * cw, 2 * cw, l.bytesPerRow, left, right);
  const auto [ascFirst, ascLast] = VisibleCells(l.asciiStart, cw, cw, l.bytesPerRow, left, right);

  // Zero or negative once topRow is past the last row, and then no row is drawn.
  const std::int64_t rows = std::min<std::int64_t>(l.visibleRows, l.rowCount - f.topRow);
  for (std::int64_t r = 0; r < rows; ++r) {
    const std::int64_t offset = (f.topRow + r) * l.bytesPerRow;
    // The last row may be short: 20 bytes at 16 per row give offset 16 and inRow 4 for the second
    // row.
    const std::int64_t inRow = std::min(l.bytesPerRow, length - offset);
    const int top = text.top() + static_cast<int>(r) * ch;
    const qreal baseline = top + ascent_;

    if (f.showAddress) {
      const std::string address = HexEditAddressText(static_cast<std::uint64_t>(offset), f.addressDigits);
      for (std::size_t i = 0; i < address.size(); ++i) addresses.Add(address[i], x0 + static_cast<qreal>(i) * cw, baseline);
    }

    // Both selection ends are inclusive, and only rows that overlap them get a bar.
    if (f.showSelection && f.selStart >= 0 && f.selStart <= offset + inRow - 1 && f.selEnd >= offset) {
      const std::int64_t first = std::max(f.selStart, offset) - offset;
      const std::int64_t last = std::min(f.selEnd, offset + inRow - 1) - offset;
      const std::int64_t x = x0 + l.hexStart + 3 * first * cw;
      // Three character widths per byte, less the gap after the last one. Bytes 2 to 4 of a row at
      // cw 8 start 48 pixels into the hex column and are (3 * 2 + 2) * 8 + 1 = 65 wide.
      const std::int64_t width = (3 * (last - first) + 2) * cw + 1;
      // Clamp to the visible band so a very long single line stays in int range.
      const std::int64_t from = std::max<std::int64_t>(x, text.left() - 2);
      // QRect::right() is left + width - 1, so adding 3 gives an exclusive edge two pixels past
      // the text area.
      const std::int64_t to = std::min<std::int64_t>(x + width, text.right() + 3);
      if (to > from) painter.fillRect(QRect(static_cast<int>(from), top + 1, static_cast<int>(to - from), ch), selBack);
    }

    // The inRow bound keeps the index inside data on a short last row; hexLast alone only knows
    // the full row width.
    for (std::int64_t col = hexFirst; col <= std::min(hexLast, inRow - 1); ++col) {
      const std::int64_t index = offset + col;
      const std::uint8_t b = f.data[static_cast<std::size_t>(index)];
      const bool selected = f.showSelection && index >= f.selStart && index <= f.selEnd;
      GlyphBatch& batch = selected ? hexSelected : hex;
      const qreal x = x0 + l.hexStart + static_cast<qreal>(3 * col * cw);
      batch.Add(kHexDigits[b >> 4], x, baseline);
      batch.Add(kHexDigits[b & 0xF], x + cw, baseline);
    }

    if (f.showAscii) {
      for (std::int64_t col = ascFirst; col <= std::min(ascLast, inRow - 1); ++col) {
        const std::uint8_t b = f.data[static_cast<std::size_t>(offset + col)];
        chars.Add(HexEditCharOf(b), x0 + l.asciiStart + static_cast<qreal>(col * cw), baseline);
      }
    }
  }

  // Drawn after the row loop, so no selection bar can cover glyphs, not even the bar that reaches
  // one pixel into the next row.
  addresses.Draw(painter, c.addressText);
  hex.Draw(painter, c.hexText);
  hexSelected.Draw(painter, selText);
  chars.Draw(painter, c.asciiText);

  if (f.caret) {
    // Clipping is lifted so the caret is not cut at the text area's edge. Difference with white
    // turns each channel v into 255 - v, so the caret must be painted last to invert the finished
    // cell.
    painter.setClipping(false);
    painter.setCompositionMode(QPainter::CompositionMode_Difference);
    painter.fillRect(*f.caret, Qt::white);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
}

}  // namespace nrflash
