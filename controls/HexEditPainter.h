// SPDX-License-Identifier: MIT
// Paints the hex editor's rows: column strips, addresses, hex digits with the
// selection, characters, and the caret.
//
// Every character sits in its own cell of the layout's character width, so
// the glyphs are placed one by one (a glyph run per colour for the whole
// view) rather than laid out as strings; a font whose real advance is a
// fraction of a pixel off then still lines up with the caret and the hit
// test, and a full repaint is a handful of draw calls.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include <QFont>
#include <QRawFont>
#include <QRect>
#include <QSize>

#include "controls/HexEditColours.h"
#include "controls/HexEditLayout.h"

class QPainter;

namespace nrflash {

// What one paint shows.
struct HexEditFrame {
  const HexEditLayout* layout = nullptr;
  std::span<const std::uint8_t> data;
  QSize clientSize;
  std::int64_t topRow = 0;
  int scrollX = 0;
  std::int64_t selStart = -1;  // -1: no selection
  std::int64_t selEnd = -1;
  bool showSelection = false;
  bool focused = false;  // picks the selection colours
  bool showAddress = false;
  bool showAscii = false;
  unsigned addressDigits = 8;
  std::optional<QRect> caret;  // drawn inverted over the cell
};

class HexEditPainter {
 public:
  void SetFont(const QFont& font);
  void Paint(QPainter& painter, const HexEditFrame& frame, const HexEditColours& colours) const;

 private:
  QFont font_;
  QRawFont raw_;
  std::array<quint32, 128> glyphs_{};  // glyph index of each printable ASCII character
  int ascent_ = 0;
};

}  // namespace nrflash
