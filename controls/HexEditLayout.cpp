// SPDX-License-Identifier: MIT
#include "controls/HexEditLayout.h"

#include <algorithm>
#include <limits>

namespace nrflash {

namespace {

// Computes where the hex view's columns and rows lie and answers questions about points, the caret
// and scrolling from that result. ComputeHexEditLayout runs first; the other functions take its
// layout along with the current scroll position and keep no state. They rely on its character
// sizes and bytes per row being at least 1, since they divide by them. Sums are done in 64 bits
// and cut to the int range where a pixel field needs it.
int ClampToInt(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, 0, std::numeric_limits<int>::max()));
}

}  // namespace

HexEditLayout ComputeHexEditLayout(const HexEditLayoutInput& in) {
  HexEditLayout l;
  l.charWidth = std::max(1, in.charWidth);
  l.charHeight = std::max(1, in.charHeight);
  const std::int64_t cw = l.charWidth;

  const int margin = in.multiLine ? kHexEditMargin : 0;
  l.textArea.left = margin;
  l.textArea.top = margin;
  // A client area smaller than its margins gives an empty text area, not a negative one.
  l.textArea.right = std::max(l.textArea.left, in.clientWidth - margin);
  l.textArea.bottom = std::max(l.textArea.top, in.clientHeight - margin);

  const int height = l.textArea.Height();
  l.fullRows = height / l.charHeight;
  l.visibleRows = l.fullRows + (height % l.charHeight != 0 ? 1 : 0);

  l.addressWidth = in.showAddress ? ClampToInt(in.addressDigits * cw + kHexEditMargin) : 0;

  // In single-line mode the whole data forms one row. Empty data would make that 0, so the next
  // line raises it to 1.
  const std::int64_t perRow = in.multiLine ? in.bytesPerRow : in.dataLength;
  l.bytesPerRow = std::max<std::int64_t>(1, perRow);

  l.hexStart = l.addressWidth;
  // Three cells per byte less the last space: 16 bytes at 8 pixels give 8 * 47 + 5 = 381.
  l.hexWidth = ClampToInt(cw * (3 * l.bytesPerRow - 1) + kHexEditMargin);
  l.asciiStart = ClampToInt(std::int64_t{l.hexStart} + l.hexWidth);
  l.asciiWidth = in.showAscii ? ClampToInt(l.bytesPerRow * cw) : 0;

  const std::int64_t lastColumnEnd =
      in.showAscii ? std::int64_t{l.asciiStart} + l.asciiWidth : std::int64_t{l.hexStart} + l.hexWidth;
  l.contentWidth = lastColumnEnd + kHexEditMargin;

  const std::int64_t length = std::max<std::int64_t>(0, in.dataLength);
  l.rowCount = (length + l.bytesPerRow - 1) / l.bytesPerRow;
  // Counts whole rows only, so that the last row can be scrolled fully into view.
  l.maxTopRow = std::max<std::int64_t>(0, l.rowCount - l.fullRows);
  l.maxScrollX = ClampToInt(l.contentWidth - l.textArea.Width());
  return l;
}

std::optional<HexEditHit> HitTestHexEdit(const HexEditLayout& layout, std::int64_t dataLength,
                                         std::int64_t topRow, int scrollX, int x, int y) {
  if (dataLength <= 0) return std::nullopt;
  const std::int64_t cw = layout.charWidth;
  const std::int64_t ch = layout.charHeight;

  // The half character moves the switch between cells to mid-cell. With 8-pixel characters and the
  // area at 5, x = 10 gives 10 + 4 - 5 = 9, already the second cell.
  std::int64_t px = std::int64_t{x} + scrollX + cw / 2 - layout.textArea.left;
  // The upper limit falls on the space position after the row's last byte, so a point far to the
  // right still yields that byte and not the next row's first.
  px = std::clamp<std::int64_t>(px, layout.hexStart, std::int64_t{layout.hexStart} + layout.hexWidth - kHexEditMargin);
  // Points below the text land on the last visible row (not the one after
  // it, which the user cannot see).
  const std::int64_t lastPixel = std::max<std::int64_t>(0, layout.visibleRows * ch - 1);
  const std::int64_t py = std::clamp<std::int64_t>(std::int64_t{y} - layout.textArea.top, 0, lastPixel);

  // Cells run high digit, low digit, space. Cell 4 is byte 1 with remainder 1, its low nibble; a
  // space also counts as the low nibble of the byte before it.
  const std::int64_t k = (px - layout.hexStart) / cw;
  const std::int64_t row = py / ch + topRow;
  HexEditHit hit{k / 3 + row * layout.bytesPerRow, k % 3 == 0};
  if (hit.byte >= dataLength) hit = HexEditHit{dataLength - 1, false};
  return hit;
}

std::optional<HexEditRect> HexEditCaretRect(const HexEditLayout& layout, std::int64_t topRow, int scrollX,
                                            std::int64_t byte, bool highNibble) {
  const std::int64_t row = byte / layout.bytesPerRow;
  const std::int64_t column = byte % layout.bytesPerRow;
  if (row < topRow || row >= topRow + layout.visibleRows) return std::nullopt;

  const std::int64_t cw = layout.charWidth;
  const std::int64_t x = std::int64_t{layout.textArea.left} + layout.hexStart - scrollX + cw * (3 * column + (highNibble ? 0 : 1));
  HexEditRect r;
  r.left = static_cast<int>(std::max<std::int64_t>(x, layout.textArea.left));
  r.right = static_cast<int>(std::min<std::int64_t>(x + cw, layout.textArea.right));
  r.top = layout.textArea.top + static_cast<int>(row - topRow) * layout.charHeight + 1;
  r.bottom = r.top + layout.charHeight - 1;
  // A cell scrolled out sideways ends up with its edges crossed after the cuts above.
  if (r.right <= r.left || r.bottom <= r.top) return std::nullopt;
  return r;
}

std::int64_t TopRowToShow(const HexEditLayout& layout, std::int64_t topRow, std::int64_t row) {
  std::int64_t top = topRow;
  if (row < top) {
    top = row;
  } else if (row > top + layout.fullRows - 1) {
    // With 10 full rows, row 25 gives a top of 16, showing 16 to 25. A view lower than one row
    // counts as one, so the row itself becomes the top.
    top = row - std::max(1, layout.fullRows) + 1;
  }
  return std::clamp<std::int64_t>(top, 0, layout.maxTopRow);
}

int ScrollXToShow(const HexEditLayout& layout, int scrollX, std::int64_t column) {
  const std::int64_t left = layout.hexStart + 3 * column * layout.charWidth;
  // Two digits, without the space. With hexStart 0 and 8-pixel characters, column 5 spans 120 to
  // 136; a 100-pixel view at scroll 0 moves to 36.
  const std::int64_t right = left + 2 * layout.charWidth;
  std::int64_t x = scrollX;
  if (left < x) {
    x = left;
  } else if (right > x + layout.textArea.Width()) {
    x = right - layout.textArea.Width();
  }
  return static_cast<int>(std::clamp<std::int64_t>(x, 0, layout.maxScrollX));
}

}  // namespace nrflash
