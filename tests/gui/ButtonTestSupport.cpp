// SPDX-License-Identifier: MIT
// Shared set-up and pixel helpers of the icon-button tests.
#include <algorithm>

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QStyleFactory>
#include <QTest>

#include "tests/gui/ButtonTests.h"

namespace nrflash::test {

// Fixes the look of the application, hosts a button in a real window and turns its picture into
// sets of points that tests can compare. main() applies the look once, after creating the
// QApplication and before any ButtonHost exists. A test then builds a host, calls Show() and
// passes the result of Grab() to PixelsOf or SaturatedPixels. Translated and BoundingBox work on
// the resulting sets. Colours are matched exactly, which relies on the fixed palette and the font
// without smoothing.
void SetUpButtonLook() {
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QPalette palette(ButtonColours::face);  // window and button in the face colour
  // The disabled and inactive groups get the same roles, so a button without focus or switched off
  // is still painted in colours the tests know.
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Button, ButtonColours::face);
    palette.setColor(group, QPalette::ButtonText, ButtonColours::text);
    palette.setColor(group, QPalette::Light, ButtonColours::light);
    palette.setColor(group, QPalette::Midlight, ButtonColours::midlight);
    palette.setColor(group, QPalette::Dark, ButtonColours::dark);
    palette.setColor(group, QPalette::Shadow, ButtonColours::shadow);
  }
  QApplication::setPalette(palette);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(13);
  font.setStyleStrategy(QFont::NoAntialias);
  QApplication::setFont(font);
}

QIcon SolidIcon(const QColor& colour) {
  QPixmap pixmap(16, 16);
  pixmap.fill(colour);
  return QIcon(pixmap);
}

// The window is created first because both buttons take it as parent. For a 120x40 button it
// measures 160x100, with the second button at y = 60, clear of the first.
ButtonHost::ButtonHost(const QString& text, QSize size)
    : window_(new QWidget),
      button_(new CButtonST(text, window_)),
      next_(new QPushButton(QStringLiteral("next"), window_)) {
  window_->resize(size.width() + 40, size.height() + 60);
  button_->setGeometry(QRect(QPoint(10, 10), size));
  next_->setGeometry(10, size.height() + 20, 60, 24);
  button_->SetFlat(false);  // as the window uses it
}

// Deleting the window also deletes both buttons, its children.
ButtonHost::~ButtonHost() { delete window_; }

bool ButtonHost::Show() {
  window_->show();
  window_->activateWindow();
  // Keyboard focus needs an active window, so the result is false if activation does not come in
  // time.
  return QTest::qWaitForWindowActive(window_);
}

QImage ButtonHost::Grab() {
  // RGB32 has no transparency, so whole grabs can be compared by colour alone.
  return button_->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QSet<QPoint> PixelsOf(const QImage& image, const QColor& colour, const QRect& area) {
  QSet<QPoint> points;
  // Clipping keeps the reads inside the image; an area wholly outside gives an empty set.
  const QRect r = area & image.rect();
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) {
      if (image.pixelColor(x, y).rgb() == colour.rgb()) points.insert(QPoint(x, y));
    }
  }
  return points;
}

QSet<QPoint> PixelsOf(const QImage& image, const QColor& colour) {
  return PixelsOf(image, colour, image.rect());
}

QSet<QPoint> Translated(const QSet<QPoint>& points, QPoint by) {
  QSet<QPoint> moved;
  for (const QPoint& p : points) moved.insert(p + by);
  return moved;
}

QRect BoundingBox(const QSet<QPoint>& points) {
  // Starts as a null rectangle, which uniting ignores, so an empty set returns a null box.
  QRect box;
  for (const QPoint& p : points) box |= QRect(p, QSize(1, 1));
  return box;
}

QSet<QPoint> SaturatedPixels(const QImage& image, const QRect& area) {
  QSet<QPoint> points;
  const QRect r = area & image.rect();
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      const int spread = std::max({c.red(), c.green(), c.blue()}) -
                         std::min({c.red(), c.green(), c.blue()});
      // Greys have a spread of 0 and pure red 255; a spread of exactly 40 still counts as grey.
      if (spread > 40) points.insert(QPoint(x, y));
    }
  }
  return points;
}

}  // namespace nrflash::test
