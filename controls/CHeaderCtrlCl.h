// SPDX-License-Identifier: MIT
// The column header of CListCtrlCl: each section filled with one-pixel
// horizontal stripes that darken from a start colour by a step per row,
// text centred in a colour of its own, a height scaled from the usual one,
// and the first FixedColumns columns not resizable.
#pragma once

#include <QColor>
#include <QHeaderView>

namespace nrflash {

class CHeaderCtrlCl : public QHeaderView {
  Q_OBJECT

 public:
  explicit CHeaderCtrlCl(QWidget* parent = nullptr);

  int GradientRed = 171;
  int GradientGreen = 199;
  int GradientBlue = 235;
  int GradientStep = 8;
  float HeightFactor = 1.4f;
  int HeaderFontHeight = 14;  // pixels
  int HeaderFontWidth = 0;    // 0: the font's own aspect
  QColor HeaderTextColour{255, 0, 0};
  int FixedColumns = 2;

  // Applies FixedColumns to the sections there are now.
  void ApplyFixedColumns();
  // The stripe colour of pixel row `y` (0 = top row of the header).
  QColor StripeColour(int y) const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

 private:
  void PaintStripes(QPainter& painter, int left, int right) const;
};

}  // namespace nrflash
