// SPDX-License-Identifier: MIT
#include "controls/CButtonST.h"

#include <algorithm>

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>

namespace nrflash {

namespace {

constexpr Qt::TextFlag kTextFlags =
    static_cast<Qt::TextFlag>(Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic);

// One-pixel lines, exact on the pixel grid (no pen geometry involved).
void HLine(QPainter& p, int x1, int x2, int y, const QColor& c) {
  if (x2 >= x1) p.fillRect(x1, y, x2 - x1 + 1, 1, c);
}
void VLine(QPainter& p, int x, int y1, int y2, const QColor& c) {
  if (y2 >= y1) p.fillRect(x, y1, 1, y2 - y1 + 1, c);
}

void FrameRect(QPainter& p, const QRect& r, const QColor& c) {
  HLine(p, r.left(), r.right(), r.top(), c);
  HLine(p, r.left(), r.right(), r.bottom(), c);
  VLine(p, r.left(), r.top() + 1, r.bottom() - 1, c);
  VLine(p, r.right(), r.top() + 1, r.bottom() - 1, c);
}

// Top and left edges in one colour, bottom and right edges in the other.
void Draw3dRect(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
  HLine(p, r.left(), r.right() - 1, r.top(), topLeft);
  VLine(p, r.left(), r.top(), r.bottom() - 1, topLeft);
  HLine(p, r.left(), r.right(), r.bottom(), bottomRight);
  VLine(p, r.right(), r.top(), r.bottom(), bottomRight);
}

}  // namespace

CButtonST::CButtonST(const QString& text, QWidget* parent) : QPushButton(text, parent) {
  setFlat(true);
  // Hover is followed from plain mouse moves while the button is flat.
  setMouseTracking(true);
}

void CButtonST::SetButtonIcon(const QIcon& icon, const QIcon& second) {
  second_ = second;
  setIcon(icon);  // repaints and updates the size hint
  update();
}

void CButtonST::SetFlat(bool flat) {
  setFlat(flat);
  if (!flat) SetMouseOver(false);
  update();
}

bool CButtonST::SetIconAlign(int align) {
  if (align != kIconLeft && align != kIconAbove && align != kIconRight) return false;
  iconAlign_ = align;
  updateGeometry();
  update();
  return true;
}

void CButtonST::SetPressOffset(QPoint offset) {
  pressOffset_ = offset;
  update();
}

bool CButtonST::LooksPressed() const { return isDown() || (isCheckable() && isChecked()); }

QColor CButtonST::Colour(QPalette::ColorRole role) const {
  // The same colours in every state: disabled is shown by the drawing.
  return palette().color(QPalette::Active, role);
}

CButtonST::Layout CButtonST::ContentLayout(bool pressed) const {
  // Measured from the whole button, not from inside the black frame, so
  // the content does not jump a pixel when the focus arrives.
  const QRect r = rect();
  const int m = kIconMargin;
  Layout l{QRect(), r};
  if (!icon().isNull()) {
    const QSize size = iconSize();
    const bool hasText = !text().isEmpty();
    QPoint at((r.width() - size.width()) / 2, (r.height() - size.height()) / 2);
    if (hasText) {
      switch (iconAlign_) {
        case kIconLeft:
          at.setX(r.left() + m);
          l.text.setLeft(at.x() + size.width() + m);
          break;
        case kIconAbove:
          at.setY(r.top() + m);
          l.text.setTop(at.y() + size.height() + m);
          break;
        case kIconRight:
          at.setX(r.right() + 1 - m - size.width());
          l.text.setRight(at.x() - m - 1);
          break;
      }
    }
    l.icon = QRect(at, size);
  }
  if (pressed && !isCheckable()) {
    l.icon.translate(pressOffset_);
    l.text.translate(pressOffset_);
  }
  return l;
}

QRect CButtonST::DrawFace(QPainter& p) const {
  QRect r = rect();
  if (!isFlat() && (hasFocus() || isDefault())) {
    FrameRect(p, r, Qt::black);
    r.adjust(1, 1, -1, -1);
  }
  p.fillRect(r, Colour(QPalette::Button));
  return r;
}

void CButtonST::DrawBorder(QPainter& p, QRect r, bool pressed) const {
  if (pressed) {
    if (isFlat()) {
      Draw3dRect(p, r, Colour(QPalette::Dark), Colour(QPalette::Light));
    } else {
      FrameRect(p, r, Colour(QPalette::Dark));
    }
    return;
  }
  if (isFlat()) {
    if (mouseOver_) Draw3dRect(p, r, Colour(QPalette::Light), Colour(QPalette::Dark));
    return;
  }
  // Raised: two lines of light above and left, two of shadow below and
  // right; the shadow lines own the corners where they meet the light.
  const int l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
  const QColor highlight = Colour(QPalette::Light);
  const QColor light = Colour(QPalette::Midlight);
  const QColor darkShadow = Colour(QPalette::Shadow);
  const QColor shadow = Colour(QPalette::Dark);
  HLine(p, l, rt, t, highlight);
  VLine(p, l, t, b, highlight);
  HLine(p, l + 1, rt, t + 1, light);
  VLine(p, l + 1, t + 1, b, light);
  HLine(p, l, rt, b, darkShadow);
  VLine(p, rt, t, b, darkShadow);
  HLine(p, l + 1, rt - 1, b - 1, shadow);
  VLine(p, rt - 1, t + 1, b - 1, shadow);
}

void CButtonST::DrawIcon(QPainter& p, QRect r, bool pressed) const {
  const bool useSecond = !second_.isNull() && !pressed && !mouseOver_;
  const QIcon& shown = useSecond ? second_ : icon();
  shown.paint(&p, r, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled,
              isChecked() ? QIcon::On : QIcon::Off);
}

void CButtonST::DrawText(QPainter& p, QRect r) const {
  p.setFont(font());
  if (isEnabled()) {
    p.setPen(Colour(QPalette::ButtonText));
    p.drawText(r, kTextFlags, text());
    return;
  }
  // Embossed: a highlight copy one pixel down and right under the shadow.
  p.setPen(Colour(QPalette::Light));
  p.drawText(r.translated(1, 1), kTextFlags, text());
  p.setPen(Colour(QPalette::Dark));
  p.drawText(r, kTextFlags, text());
}

void CButtonST::DrawFocusRect(QPainter& p) const {
  // Every other pixel, on the squares of a checkerboard fixed to the button.
  const QRect f = rect().adjusted(3, 3, -3, -3);
  if (f.width() < 1 || f.height() < 1) return;
  const QColor c = Colour(QPalette::ButtonText);
  auto dot = [&](int x, int y) {
    if ((x + y) % 2 == 0) p.fillRect(x, y, 1, 1, c);
  };
  for (int x = f.left(); x <= f.right(); ++x) {
    dot(x, f.top());
    dot(x, f.bottom());
  }
  for (int y = f.top() + 1; y < f.bottom(); ++y) {
    dot(f.left(), y);
    dot(f.right(), y);
  }
}

void CButtonST::paintEvent(QPaintEvent* /*event*/) {
  QPainter p(this);
  const bool pressed = LooksPressed();
  const QRect inner = DrawFace(p);
  DrawBorder(p, inner, pressed);
  const Layout l = ContentLayout(pressed);
  if (!l.icon.isEmpty()) DrawIcon(p, l.icon, pressed);
  if (!text().isEmpty()) DrawText(p, l.text);
  if (hasFocus() && !isFlat()) DrawFocusRect(p);
}

QSize CButtonST::sizeHint() const {
  ensurePolished();
  const int m = kIconMargin;
  QSize content = text().isEmpty() ? QSize(0, fontMetrics().height())
                                   : fontMetrics().size(Qt::TextShowMnemonic, text());
  if (!icon().isNull()) {
    const QSize i = iconSize();
    if (text().isEmpty()) {
      content = i;
    } else if (iconAlign_ == kIconAbove) {
      content = QSize(std::max(i.width(), content.width()), i.height() + m + content.height());
    } else {
      content = QSize(i.width() + m + content.width(), std::max(i.height(), content.height()));
    }
  }
  // Frame, two border lines and the focus rectangle take 4 pixels a side;
  // the icon margin keeps the content off them.
  const int pad = 2 * (4 + m);
  return content + QSize(pad, pad);
}

QSize CButtonST::minimumSizeHint() const { return sizeHint(); }

void CButtonST::mouseDoubleClickEvent(QMouseEvent* event) {
  // The window system turns the second press of a fast double click into a
  // double-click event; take it as the press it is, so the release after it
  // clicks again.
  if (event->button() == Qt::LeftButton) {
    mousePressEvent(event);
    return;
  }
  QPushButton::mouseDoubleClickEvent(event);
}

void CButtonST::mouseMoveEvent(QMouseEvent* event) {
  QPushButton::mouseMoveEvent(event);
  if (!isFlat()) return;
  const bool inside = rect().contains(event->position().toPoint());
  // A drag that started elsewhere does not light the button up.
  if (inside && (mouseOver_ || !(event->buttons() & Qt::LeftButton))) {
    SetMouseOver(true);
  } else if (!inside) {
    SetMouseOver(false);
  }
}

void CButtonST::leaveEvent(QEvent* event) {
  SetMouseOver(false);
  QPushButton::leaveEvent(event);
}

void CButtonST::focusOutEvent(QFocusEvent* event) {
  // Qt moves the focus on before it reports the change of the enabled state.
  if (!isEnabled()) lostFocusByDisable_ = true;
  SetMouseOver(false);
  QPushButton::focusOutEvent(event);
}

void CButtonST::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    if (!isEnabled()) {
      SetMouseOver(false);
      // Qt gave the focus to the next tab stop if there was one; otherwise
      // the parent takes it, so the keyboard still reaches the dialog.
      if (lostFocusByDisable_ && QApplication::focusWidget() == nullptr && parentWidget()) {
        parentWidget()->setFocus(Qt::TabFocusReason);
      }
    }
    lostFocusByDisable_ = false;
  } else if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
    SetMouseOver(false);
  }
  QPushButton::changeEvent(event);
}

void CButtonST::SetMouseOver(bool over) {
  if (mouseOver_ == over) return;
  mouseOver_ = over;
  update();
}

}  // namespace nrflash
