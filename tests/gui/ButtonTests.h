// SPDX-License-Identifier: MIT
// Entry points of the icon-button test classes, and what they share: a
// fixed palette and font, a shown host window, and pixel helpers.
#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QWidget>

#include "controls/CButtonST.h"

namespace nrflash::test {

int RunButtonPaintTest(int argc, char** argv);
int RunButtonBehaviourTest(int argc, char** argv);
int RunButtonIconTest(int argc, char** argv);

// The palette every button test paints with; each role its own colour.
struct ButtonColours {
  static inline const QColor face{200, 200, 200};
  static inline const QColor text{20, 20, 20};  // grey: saturated pixels are icon pixels
  static inline const QColor light{255, 255, 255};
  static inline const QColor midlight{230, 230, 230};
  static inline const QColor dark{128, 128, 128};
  static inline const QColor shadow{40, 40, 40};
};
// Fusion with ButtonColours and a 13-pixel font without anti-aliasing, so
// text pixels are exactly the pen colour. Called once by main().
void SetUpButtonLook();

// A 16x16 icon of one saturated colour, easy to find in a grab.
QIcon SolidIcon(const QColor& colour = QColor(255, 0, 0));

// A shown, active window holding one CButtonST at a fixed place, and a
// second push button after it in the tab order.
class ButtonHost {
 public:
  explicit ButtonHost(const QString& text = QStringLiteral("编程"), QSize size = QSize(120, 40));
  ~ButtonHost();
  bool Show();
  CButtonST& Button() { return *button_; }
  QWidget& Next() { return *next_; }
  QWidget& Window() { return *window_; }
  QImage Grab();

 private:
  QWidget* window_;
  CButtonST* button_;
  QWidget* next_;
};

// Pixels of exactly `colour` inside `area`.
QSet<QPoint> PixelsOf(const QImage& image, const QColor& colour, const QRect& area);
QSet<QPoint> PixelsOf(const QImage& image, const QColor& colour);
QSet<QPoint> Translated(const QSet<QPoint>& points, QPoint by);
QRect BoundingBox(const QSet<QPoint>& points);
// Pixels whose colour is far from grey.
QSet<QPoint> SaturatedPixels(const QImage& image, const QRect& area);

}  // namespace nrflash::test
