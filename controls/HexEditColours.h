// SPDX-License-Identifier: MIT
// Colours of the hex editor. The column colours are fixed; the selection
// follows the desktop's highlight colours, with a quieter pair while the
// control does not have the focus.
#pragma once

#include <QColor>
#include <QPalette>

namespace nrflash {

struct HexEditColours {
  QColor windowBackground{205, 205, 198};
  QColor addressBackground{221, 185, 217};
  QColor addressText{27, 27, 255};
  QColor hexBackground{205, 205, 198};
  QColor hexText{0, 0, 0};
  QColor asciiBackground{205, 205, 198};
  QColor asciiText{0, 0, 0};
  QColor selectionBackground;          // focused: the highlight colour
  QColor selectionText;                // focused: the highlighted-text colour
  QColor inactiveSelectionBackground;  // not focused: the button face
  QColor inactiveSelectionText;        // not focused: the window text
};

inline HexEditColours HexEditColoursFor(const QPalette& palette) {
  HexEditColours c;
  c.selectionBackground = palette.color(QPalette::Active, QPalette::Highlight);
  c.selectionText = palette.color(QPalette::Active, QPalette::HighlightedText);
  c.inactiveSelectionBackground = palette.color(QPalette::Active, QPalette::Button);
  c.inactiveSelectionText = palette.color(QPalette::Active, QPalette::WindowText);
  return c;
}

}  // namespace nrflash
