// SPDX-License-Identifier: MIT
// CButtonST: a push button that draws itself with an icon beside its text.
//
// Looks, from the outside in: a black one-pixel frame when the button is not
// flat and has the focus or is the dialog's default button; the face; a
// border (raised 3D edges, or a one-pixel shadow frame while pressed); the
// icon, IconMargin() from the edge, centred across; the text, word-wrapped
// and centred in what the icon leaves; a dotted focus rectangle 3 pixels
// inside when focused and not flat. While pressed, icon and text move by
// PressOffset() so the face seems pushed in. Disabled, the icon is greyed
// and the text embossed.
//
// The default button is the one QPushButton::isDefault() names (a dialog
// makes its focused auto-default button the default). A double click is two
// clicks. Disabling the focused button hands the focus to the next tab stop,
// or to the parent when there is none.
//
// A checkable button is the check-box kind: a click toggles it, it looks
// pressed while checked, and its content never moves.
//
// Flat (the state after construction) draws no border at rest and a raised
// one while the mouse is over the button; the window turns it off, so every
// button of the tool is raised and ignores hovering.
//
// Colours come from the palette's active group: Button (face), ButtonText,
// Light (outer highlight), Midlight (inner highlight), Shadow (outer dark
// edge), Dark (inner dark edge, pressed frame, embossed text).
#pragma once

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QPoint>
#include <QPushButton>
#include <QRect>
#include <QString>

class QPainter;

namespace nrflash {

class CButtonST : public QPushButton {
  Q_OBJECT

 public:
  // Where the icon sits relative to the text.
  enum IconAlignment : int { kIconLeft = 0, kIconAbove = 1, kIconRight = 2 };
  // Gap between the edge and the icon, and between the icon and the text.
  static constexpr int kIconMargin = 3;

  explicit CButtonST(const QString& text = {}, QWidget* parent = nullptr);

  // `icon` is the button's icon (QAbstractButton::icon()); `second`, when
  // given, is shown instead while the button is neither pressed nor under
  // the mouse. Both are drawn at iconSize().
  void SetButtonIcon(const QIcon& icon, const QIcon& second = {});
  const QIcon& SecondIcon() const { return second_; }

  // The same property as QPushButton::isFlat, with hover tracking.
  bool Flat() const { return isFlat(); }
  void SetFlat(bool flat);
  // Only tracked while flat.
  bool MouseOver() const { return mouseOver_; }

  int IconAlign() const { return iconAlign_; }
  // Takes 0, 1 or 2 (IconAlignment); returns false and keeps the current
  // alignment for anything else.
  bool SetIconAlign(int align);

  QPoint PressOffset() const { return pressOffset_; }
  void SetPressOffset(QPoint offset);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Layout {
    QRect icon;  // empty without an icon
    QRect text;
  };
  // Pressed look: down, or checked for the check-box kind.
  bool LooksPressed() const;
  Layout ContentLayout(bool pressed) const;
  QColor Colour(QPalette::ColorRole role) const;
  QRect DrawFace(QPainter& painter) const;
  void DrawBorder(QPainter& painter, QRect rect, bool pressed) const;
  void DrawIcon(QPainter& painter, QRect rect, bool pressed) const;
  void DrawText(QPainter& painter, QRect rect) const;
  void DrawFocusRect(QPainter& painter) const;
  void SetMouseOver(bool over);

  QIcon second_;
  QPoint pressOffset_{1, 1};
  int iconAlign_ = kIconLeft;
  bool mouseOver_ = false;
  // Set when the focus left while the button was being disabled.
  bool lostFocusByDisable_ = false;
};

}  // namespace nrflash
