// SPDX-License-Identifier: MIT
#include "app/DialogUnits.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QWidget>
#include <cmath>

namespace nrflash {

DialogUnits::DialogUnits(const QFont& font) {
  const QFontMetricsF m(font);
  // The average width of the 52 Latin letters and the character height, as
  // dialog templates measure their font. Kept fractional: rounding each
  // font's base to whole pixels can make an 8-point page as wide as a
  // 9-point one.
  baseX_ = m.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0;
  baseY_ = m.height();
}

QFont DialogUnits::TemplateFont(double points) {
  QFont f = QGuiApplication::font();
  const double scale = points / kDesktopFontPoints;
  if (f.pointSizeF() > 0)
    f.setPointSizeF(f.pointSizeF() * scale);
  else
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(f.pixelSize() * scale))));
  return f;
}

DialogUnits DialogUnits::ForTemplate(QWidget& page, double points) {
  page.setFont(TemplateFont(points));
  return DialogUnits(page.font());
}

int DialogUnits::X(int units) const { return static_cast<int>(std::lround(units * baseX_ / 4.0)); }

int DialogUnits::Y(int units) const { return static_cast<int>(std::lround(units * baseY_ / 8.0)); }

QRect DialogUnits::Rect(int x, int y, int w, int h) const {
  const int left = X(x), top = Y(y);
  return QRect(left, top, X(x + w) - left, Y(y + h) - top);
}

}  // namespace nrflash
