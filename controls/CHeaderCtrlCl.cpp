// SPDX-License-Identifier: MIT
#include "controls/CHeaderCtrlCl.h"

#include <QPainter>
#include <algorithm>

namespace nrflash {

CHeaderCtrlCl::CHeaderCtrlCl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setSectionsMovable(false);
  setSectionsClickable(false);
  setHighlightSections(false);
  setDefaultAlignment(Qt::AlignCenter);
}

// Modes are set per section, so call this again after the column count or FixedColumns changes.
// With five columns and FixedColumns 2, sections 0 and 1 are fixed and 2 to 4 stay resizable.
void CHeaderCtrlCl::ApplyFixedColumns() {
  for (int i = 0; i < count(); ++i)
    setSectionResizeMode(i, i < FixedColumns ? QHeaderView::Fixed : QHeaderView::Interactive);
}

// With the default colours row 10 is 80 darker, (91, 119, 155). From row 22 on the drop of 176
// exceeds the red start of 171, so red stays at 0.
QColor CHeaderCtrlCl::StripeColour(int y) const {
  const int down = GradientStep * std::max(y, 0);
  return QColor(std::clamp(GradientRed - down, 0, 255), std::clamp(GradientGreen - down, 0, 255),
                std::clamp(GradientBlue - down, 0, 255));
}

QSize CHeaderCtrlCl::sizeHint() const {
  QSize s = QHeaderView::sizeHint();
  s.setHeight(static_cast<int>(static_cast<float>(s.height()) * HeightFactor));
  return s;
}

void CHeaderCtrlCl::PaintStripes(QPainter& painter, int left, int right) const {
  // Both ends are inclusive. Nothing is left to fill when the sections reach the right edge.
  if (right < left) return;
  for (int y = 0; y < height(); ++y) painter.fillRect(QRect(left, y, right - left + 1, 1), StripeColour(y));
}

void CHeaderCtrlCl::paintEvent(QPaintEvent* event) {
  // The base call paints the sections and must finish before a second painter opens on the same
  // viewport.
  QHeaderView::paintEvent(event);
  // Right of the last section the stripes go on to the header's edge (over
  // the style's empty area).
  QPainter painter(viewport());
  const int last = count() > 0 ? sectionViewportPosition(count() - 1) + sectionSize(count() - 1) : 0;
  PaintStripes(painter, last + 1, viewport()->width() - 1);
}

void CHeaderCtrlCl::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  painter->save();
  // Starts one pixel in, leaving the section's left pixel column unstriped.
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    painter->fillRect(QRect(rect.left() + 1, y, rect.width() - 1, 1), StripeColour(y - rect.top()));
  QFont f(QStringLiteral("SimSun"));
  f.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("WenQuanYi Micro Hei")});
  f.setPixelSize(HeaderFontHeight);
  // Stretch is a percentage, and a width of half the height counts as normal: 7 * 200 / 14 = 100.
  if (HeaderFontWidth > 0) f.setStretch(HeaderFontWidth * 200 / HeaderFontHeight);
  painter->setFont(f);
  painter->setPen(HeaderTextColour);
  const QString text = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
  painter->drawText(rect, Qt::AlignHCenter | Qt::AlignVCenter, text);
  painter->restore();
}

}  // namespace nrflash
