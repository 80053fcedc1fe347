// SPDX-License-Identifier: MIT
// CHexEditBase: keyboard, mouse, wheel, context menu and the auto-scroll of a
// selection drag.
#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>

#include "controls/CHexEditBase.h"

namespace nrflash {

namespace {

// Turns key, mouse, wheel and context-menu events into caret moves, selections and nibble edits on
// a byte buffer. Navigation keys go through MoveCaret, and typed digits through TypeHexDigit,
// which writes half a byte and then moves the caret. A left press fixes selAnchor_, and moves that
// leave the drag rectangle extend the selection from it through DragTo. A pointer above or below
// the text starts a timer whose ticks scroll and repeat DragTo at the last point. The handlers
// share the caret byte, its nibble flag and the anchor, where a negative anchor means there is
// none.
int HexValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}

// Tests only the Control bit, so Ctrl+Shift+C counts as well. event() and keyPressEvent both ask
// here, so the keys claimed from the window are the ones handled later.
bool IsEditShortcut(const QKeyEvent* event) {
  if (!(event->modifiers() & Qt::ControlModifier)) return false;
  const int key = event->key();
  return key == Qt::Key_A || key == Qt::Key_C || key == Qt::Key_V;
}

// Auto-scroll speed for a pointer `distance` pixels outside the text: 7 when
// just outside down to 1 from 29 pixels on; the view moves a row every
// speed + 1 ticks.
int AutoScrollSpeedFor(int distance) { return 7 - std::min((distance + 1) / 5, 6); }

// With this tick a pointer 1 pixel outside has speed 7 and scrolls a row every 8 ticks, 40 ms;
// from 29 pixels on, speed 1 gives 2 ticks, 10 ms.
constexpr int kAutoScrollTickMs = 5;

}  // namespace

// --- keyboard -------------------------------------------------------------------

bool CHexEditBase::event(QEvent* event) {
  // Ctrl+A/C/V belong to the control while it has the focus, whatever the
  // window binds them to.
  if (event->type() == QEvent::ShortcutOverride && IsEditShortcut(static_cast<QKeyEvent*>(event))) {
    // Accepting the override makes Qt deliver the combination as an ordinary key press, which
    // keyPressEvent then handles, instead of firing a window shortcut.
    event->accept();
    return true;
  }
  return QAbstractScrollArea::event(event);
}

// Moves by whole bytes and sets the nibble separately; a delta of 0 changes only the nibble. An
// empty buffer has no caret position, so nothing happens.
void CHexEditBase::MoveCaret(std::int64_t delta, bool highNibble, bool extend) {
  if (data_.empty()) return;
  // Dropping the anchor lets the next Shift move start a new selection at the caret.
  if (!extend) {
    ClearSelection();
    selAnchor_ = -1;
    dragPos_ = -1;
  }
  std::int64_t pos = caretPos_ + delta;
  bool high = highNibble;
  // Past either end the caret stops at the outermost nibble. With 16 bytes, +1 from byte 15 gives
  // 16, which becomes byte 15, low nibble; -1 from byte 0 becomes byte 0, high nibble.
  if (delta > 0 && pos >= Length()) {
    pos = Length() - 1;
    high = false;
  } else if (delta < 0 && pos < 0) {
    pos = 0;
    high = true;
  }
  caretPos_ = pos;
  caretHighNibble_ = high;
  if (extend && selAnchor_ >= 0) SelectRange(selAnchor_, caretPos_);
  ScrollToShow(caretPos_);
  PlaceCaret();
}

// Returns whether the character is a hex digit, not whether a byte changed. A read-only or empty
// control still returns true, so the key counts as handled.
bool CHexEditBase::TypeHexDigit(QChar c) {
  const int value = HexValue(c);
  if (value < 0) return false;
  if (readOnly_ || data_.empty()) return true;
  std::uint8_t& byte = data_[static_cast<std::size_t>(caretPos_)];
  if (caretHighNibble_) {
    // On byte 0x3C, typing A gives 0xAC and moves to the low nibble; typing 5 then gives 0xA5 and
    // moves to the next byte's high nibble.
    byte = static_cast<std::uint8_t>((value << 4) | (byte & 0x0F));
    MoveCaret(0, false, false);
  } else {
    byte = static_cast<std::uint8_t>((byte & 0xF0) | value);
    MoveCaret(1, true, false);
  }
  Repaint();
  emit changed();
  return true;
}

void CHexEditBase::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers();
  if (IsEditShortcut(event)) {
    switch (event->key()) {
      case Qt::Key_A: SelectAll(); break;
      case Qt::Key_C: Copy(); break;
      default: Paste(); break;
    }
    event->accept();
    return;
  }

  const bool shift = mods & Qt::ShiftModifier;
  // The anchor must be taken before the caret moves. Later Shift moves find it set and keep
  // extending from the same byte.
  if (shift && selAnchor_ < 0 && !data_.empty()) selAnchor_ = caretPos_;

  const std::int64_t perRow = layout_.bytesPerRow;
  // A page is one row less than the view: 16 visible rows of 16 bytes move 240 bytes. The lower
  // limit of 0 keeps a view without rows from reversing the direction.
  const std::int64_t page = std::int64_t{std::max(0, layout_.visibleRows - 1)} * perRow;
  switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      focusNextPrevChild(event->key() == Qt::Key_Tab && !shift);
      break;
    case Qt::Key_PageUp: MoveCaret(-page, caretHighNibble_, shift); break;
    case Qt::Key_PageDown: MoveCaret(page, caretHighNibble_, shift); break;
    case Qt::Key_End: MoveCaret(Length() - 1 - caretPos_, false, shift); break;
    case Qt::Key_Home: MoveCaret(-caretPos_, true, shift); break;
    case Qt::Key_Left:
      // Left and Right step by nibbles: from a high nibble, Left goes to the low nibble of the
      // byte before; from a low one it stays in the byte.
      if (caretHighNibble_) {
        MoveCaret(-1, false, shift);
      } else {
        MoveCaret(0, true, shift);
      }
      break;
    case Qt::Key_Right:
      if (caretHighNibble_) {
        MoveCaret(0, false, shift);
      } else {
        MoveCaret(1, true, shift);
      }
      break;
    case Qt::Key_Up: MoveCaret(-perRow, caretHighNibble_, shift); break;
    case Qt::Key_Down: MoveCaret(perRow, caretHighNibble_, shift); break;
    default: {
      const QString text = event->text();
      // The modifier test comes first, so a combination such as Alt+A never reaches TypeHexDigit
      // and cannot change data.
      const bool typed = !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) && text.size() == 1 &&
                         TypeHexDigit(text.front());
      // Shift alone is accepted, while other unused keys are ignored so that Qt can offer them to
      // the parent widget.
      if (!typed && event->key() != Qt::Key_Shift) {
        event->ignore();
        return;
      }
      break;
    }
  }
  event->accept();
}

// --- mouse ------------------------------------------------------------------------

void CHexEditBase::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  setFocus(Qt::MouseFocusReason);
  const QPoint point = event->position().toPoint();
  const auto hit = HitTest(point);
  // A press that hits no byte takes the focus but keeps caret and selection, and starts no drag.
  if (!hit) return;
  caretPos_ = hit->byte;
  caretHighNibble_ = hit->highNibble;
  ClearSelection();
  selAnchor_ = caretPos_;
  dragPos_ = -1;
  const int size = QApplication::startDragDistance();
  // Centred on the press: a drag distance of 10 gives a 10 by 10 square starting 5 pixels up and
  // left.
  dragRect_ = QRect(point - QPoint(size / 2, size / 2), QSize(size, size));
  leftPressed_ = true;
  dragStarted_ = false;
  lastMousePoint_ = point;
  PlaceCaret();
}

void CHexEditBase::DragTo(QPoint point) {
  const auto hit = HitTest(point);
  if (!hit || selAnchor_ < 0) return;
  caretPos_ = hit->byte;
  caretHighNibble_ = hit->highNibble;
  dragPos_ = caretPos_;
  SelectRange(selAnchor_, caretPos_);
  PlaceCaret();
}

void CHexEditBase::mouseMoveEvent(QMouseEvent* event) {
  if (!leftPressed_ || !(event->buttons() & Qt::LeftButton) || selAnchor_ < 0 || data_.empty()) return;
  const QPoint point = event->position().toPoint();
  // The rectangle matters only until the drag starts; coming back into it later still updates the
  // selection.
  if (!dragStarted_ && dragRect_.contains(point)) return;
  dragStarted_ = true;
  // Kept for AutoScrollTick, which has no mouse event of its own to take a position from.
  lastMousePoint_ = point;
  DragTo(point);
  if (multiLine_) UpdateAutoScroll(point);
}

void CHexEditBase::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mouseReleaseEvent(event);
    return;
  }
  // The anchor survives the release, so a following Shift+arrow extends from the pressed byte.
  leftPressed_ = false;
  dragStarted_ = false;
  StopAutoScroll();
  Repaint();
}

void CHexEditBase::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mouseDoubleClickEvent(event);
    return;
  }
  setFocus(Qt::MouseFocusReason);
  const auto hit = HitTest(event->position().toPoint());
  if (!hit) return;
  caretPos_ = hit->byte;
  caretHighNibble_ = hit->highNibble;
  SelectRange(caretPos_, caretPos_);
  PlaceCaret();
}

void CHexEditBase::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  if (delta == 0) {
    QAbstractScrollArea::wheelEvent(event);
    return;
  }
  // Whole notches of 120; finer wheels add up until they make one.
  wheelRemainder_ += delta;
  // Division truncates toward zero and the remainder keeps its sign: two deltas of -80 give 0
  // rows, then 1 row down with -40 left over.
  const int rows = -(wheelRemainder_ / 120);
  wheelRemainder_ %= 120;
  if (rows != 0) SetTopRow(topRow_ + rows);
  PlaceCaret();
  event->accept();
}

// --- auto-scroll while dragging outside the text ---------------------------------

void CHexEditBase::UpdateAutoScroll(QPoint point) {
  const HexEditRect& text = layout_.textArea;
  int direction = 0;
  int distance = 0;
  if (point.y() < text.top) {
    direction = -1;
    distance = text.top - point.y();
  } else if (point.y() >= text.bottom) {
    direction = 1;
    // The bottom edge is already outside, so the added 1 makes y == bottom a distance of 1,
    // matching the pixel just above the top.
    distance = point.y() - text.bottom + 1;
  }
  if (direction == 0) {
    StopAutoScroll();
    return;
  }
  const int speed = AutoScrollSpeedFor(distance);
  // The timer starts once per run; restarting it on each mouse move would keep postponing the
  // tick.
  if (autoScrollDirection_ == 0) {
    autoScrollCountdown_ = speed + 1;
    autoScrollTimer_.start(kAutoScrollTickMs, Qt::PreciseTimer, this);
  } else {
    // A faster speed shortens the current wait at once, for example from 6 ticks to 2, while a
    // slower one applies from the next reload.
    autoScrollCountdown_ = std::min(autoScrollCountdown_, speed + 1);
  }
  autoScrollDirection_ = direction;
  autoScrollSpeed_ = speed;
}

void CHexEditBase::StopAutoScroll() {
  autoScrollTimer_.stop();
  autoScrollDirection_ = 0;
  autoScrollSpeed_ = 0;
}

void CHexEditBase::AutoScrollTick() {
  if (autoScrollDirection_ == 0) {
    autoScrollTimer_.stop();
    return;
  }
  if (--autoScrollCountdown_ > 0) return;
  autoScrollCountdown_ = autoScrollSpeed_ + 1;
  // Scroll first, so that DragTo hit-tests the unmoved pointer against the new rows and the
  // selection grows with the view.
  SetTopRow(topRow_ + autoScrollDirection_);
  DragTo(lastMousePoint_);
}

// --- context menu -------------------------------------------------------------------

void CHexEditBase::contextMenuEvent(QContextMenuEvent* event) {
  QPoint point(5, 5);
  // A menu opened from the keyboard appears at a fixed point and leaves caret and selection alone.
  if (event->reason() != QContextMenuEvent::Keyboard) {
    point = event->pos();
    if (const auto hit = HitTest(point)) {
      // selEnd_ is inclusive. A click inside the selection keeps it, so Copy still applies to it.
      const bool inside = HasSelection() && hit->byte >= selStart_ && hit->byte <= selEnd_;
      if (!inside) {
        ClearSelection();
        caretPos_ = hit->byte;
        caretHighNibble_ = true;
        PlaceCaret();
      }
    }
  }

  auto* menu = new QMenu(this);
  // popup() returns at once, so the menu has to outlive this call and deletes itself when closed.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QAction* copy = menu->addAction(QStringLiteral("Copy"), this, &CHexEditBase::Copy);
  copy->setEnabled(CanCopy());
  QAction* paste = menu->addAction(QStringLiteral("Paste"), this, &CHexEditBase::Paste);
  paste->setEnabled(CanPaste());
  AddContextMenuItems(*menu);
  menu->popup(viewport()->mapToGlobal(point));
  event->accept();
}

void CHexEditBase::AddContextMenuItems(QMenu&) {}

}  // namespace nrflash
