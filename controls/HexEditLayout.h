// SPDX-License-Identifier: MIT
// Geometry of the hex editor, in whole pixels of one fixed-pitch font.
//
// The client area holds a text area (inset by 5 pixels on every side in
// multi-line mode). Inside it, from left to right: the address column
// (digits + 5 px), the hex column (two digits and a space per byte, the last
// space replaced by 5 px) and the character column (one cell per byte).
// Column positions are relative to the text area's left edge before the
// horizontal scroll; rows are relative to its top edge from TopRow on.
//
// Everything here is plain arithmetic so that it can be checked without a
// window: which byte a point hits, where the caret goes, how far to scroll to
// show a byte.
#pragma once

#include <cstdint>
#include <optional>

namespace nrflash {

// Inset of the text area in multi-line mode, and the gap closing each column.
inline constexpr int kHexEditMargin = 5;

struct HexEditRect {
  int left = 0;
  int top = 0;
  int right = 0;  // exclusive
  int bottom = 0;  // exclusive
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  friend bool operator==(const HexEditRect&, const HexEditRect&) = default;
};

struct HexEditLayoutInput {
  int clientWidth = 0;
  int clientHeight = 0;
  int charWidth = 1;   // advance of "0"
  int charHeight = 1;  // height of "0" (the font's line height)
  bool multiLine = true;
  unsigned addressDigits = 8;
  unsigned bytesPerRow = 16;
  bool showAddress = false;
  bool showAscii = false;
  std::int64_t dataLength = 0;
};

struct HexEditLayout {
  int charWidth = 1;
  int charHeight = 1;
  HexEditRect textArea;
  int fullRows = 0;     // rows that fit whole
  int visibleRows = 0;  // plus the partial last one, if any
  std::int64_t bytesPerRow = 1;  // as drawn: the setting, or every byte on one line
  std::int64_t rowCount = 0;     // rows of data
  int addressWidth = 0;  // 0 when the column is hidden; the column starts at 0
  int hexStart = 0;
  int hexWidth = 0;
  int asciiStart = 0;
  int asciiWidth = 0;    // 0 when the column is hidden
  std::int64_t contentWidth = 0;
  std::int64_t maxTopRow = 0;
  int maxScrollX = 0;
};

HexEditLayout ComputeHexEditLayout(const HexEditLayoutInput& in);

struct HexEditHit {
  std::int64_t byte = 0;
  bool highNibble = true;
  friend bool operator==(const HexEditHit&, const HexEditHit&) = default;
};

// The byte and nibble under client point (x, y); nothing when there is no
// data. Points left of, right of, above or below the hex text land on its
// nearest cell; a point past the last byte lands on its low nibble.
std::optional<HexEditHit> HitTestHexEdit(const HexEditLayout& layout, std::int64_t dataLength,
                                         std::int64_t topRow, int scrollX, int x, int y);

// The caret cell of `byte` in client pixels: one character wide, one pixel
// below the row top and one pixel shorter than the row, cut to the text
// area's left and right edges. Nothing when the byte's row is not among the
// visible rows or the cell lies wholly outside the text area.
std::optional<HexEditRect> HexEditCaretRect(const HexEditLayout& layout, std::int64_t topRow, int scrollX,
                                            std::int64_t byte, bool highNibble);

// The smallest change of TopRow that shows `row` whole: a row above the view
// becomes the top row, a row below it the last full row.
std::int64_t TopRowToShow(const HexEditLayout& layout, std::int64_t topRow, std::int64_t row);

// The smallest change of ScrollX that shows both digits of the byte in
// `column`.
int ScrollXToShow(const HexEditLayout& layout, int scrollX, std::int64_t column);

}  // namespace nrflash
