// SPDX-License-Identifier: MIT
// Dialog units: a dialog template gives every position in quarters of its
// font's average character width (x) and eighths of its height (y), so the
// layout grows and shrinks with the font it was drawn for. Each template has
// its own font: the main window 9 points, the mode panels 8 points. A page
// measured in the wrong font does not fit the place it is given: the ISP
// panel's controls reach 81 units across, and fit the main window's 76-unit
// mode area only because 8-point units are about 8/9 of 9-point ones.
//
// A page built from a template takes the template's font and measures it:
//
//   MyPanel::MyPanel(QWidget* parent) : QWidget(parent) {
//     const DialogUnits du = DialogUnits::ForTemplate(*this, 8);  // "MS Shell Dlg" 8
//     button->setGeometry(du.Rect(15, 114, 59, 17));
//   }
//
// The desktop's default font stands in for the main window's 9-point font;
// a template of another size gets the same family scaled by size / 9, so a
// user's larger desktop font makes every page larger alike.
#pragma once

#include <QFont>
#include <QRect>

class QWidget;

namespace nrflash {

class DialogUnits {
 public:
  // The point size the desktop's default font stands for.
  static constexpr double kDesktopFontPoints = 9.0;

  // Units measured in `font`.
  explicit DialogUnits(const QFont& font);

  // The desktop's default font scaled for a template of `points` points.
  static QFont TemplateFont(double points);
  // Gives `page` the template's font (its children inherit it) and returns
  // the units measured in it.
  static DialogUnits ForTemplate(QWidget& page, double points);

  // Pixels from the template's origin; a size is the difference of two
  // positions, so neighbouring controls neither overlap nor gap by rounding.
  int X(int units) const;
  int Y(int units) const;
  QRect Rect(int x, int y, int w, int h) const;
  QSize Size(int w, int h) const { return Rect(0, 0, w, h).size(); }

  // Pixels per dialog unit.
  double UnitX() const { return baseX_ / 4.0; }
  double UnitY() const { return baseY_ / 8.0; }

 private:
  double baseX_;
  double baseY_;
};

}  // namespace nrflash
