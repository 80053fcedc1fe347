// SPDX-License-Identifier: MIT
// Helpers for the hex editor's GUI tests: a shown and focused control, user
// input sent the way the window system sends it, and pixel counting.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include "controls/CHexEditBase.h"
#include "controls/ClipboardAccess.h"

namespace nrflash::test {

// Byte i holds i mod 256, so every copied or painted byte names its place.
inline std::vector<std::uint8_t> Counting(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

// Shows a top-level widget, makes its window active and gives `focus` the
// keyboard focus, as a click on the window would.
inline bool ShowActive(QWidget& window, QWidget* focus) {
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return false;
  window.activateWindow();
  if (!QTest::qWaitForWindowActive(&window)) return false;
  if (focus != nullptr) focus->setFocus(Qt::OtherFocusReason);
  // Scroll bars appear and disappear through queued calls.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  return focus == nullptr || focus->hasFocus();
}

// The hex editor as the page configures it, on its own window.
struct ShownHexEdit {
  std::unique_ptr<CHexEditBase> edit = std::make_unique<CHexEditBase>();

  explicit ShownHexEdit(const std::vector<std::uint8_t>& data, QSize size = {800, 500}) {
    edit->SetAddressDigits(5);
    edit->SetShowAddress(true);
    edit->SetBytesPerRow(16);
    edit->SetShowAscii(true);
    edit->SetData(data);
    edit->resize(size);
  }
  bool Show() { return ShowActive(*edit, edit.get()); }
  CHexEditBase& operator*() { return *edit; }
  CHexEditBase* operator->() { return edit.get(); }
};

inline void Key(CHexEditBase& edit, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier, int times = 1) {
  for (int i = 0; i < times; ++i) QTest::keyClick(&edit, key, mods);
}

// Selects bytes a..b (a <= b) with the keyboard: caret to a, then Shift
// moves to b (high nibble; low nibble when a == b).
inline void SelectWithKeys(CHexEditBase& edit, std::int64_t a, std::int64_t b) {
  const auto perRow = static_cast<std::int64_t>(edit.BytesPerRow());
  Key(edit, Qt::Key_Home);
  Key(edit, Qt::Key_Down, Qt::NoModifier, static_cast<int>(a / perRow));
  Key(edit, Qt::Key_Right, Qt::NoModifier, static_cast<int>(2 * (a % perRow)));
  Key(edit, Qt::Key_Down, Qt::ShiftModifier, static_cast<int>(b / perRow - a / perRow));
  const std::int64_t columns = b % perRow - a % perRow;
  if (columns > 0) Key(edit, Qt::Key_Right, Qt::ShiftModifier, static_cast<int>(2 * columns));
  if (columns < 0) Key(edit, Qt::Key_Left, Qt::ShiftModifier, static_cast<int>(-2 * columns));
  if (a == b) Key(edit, Qt::Key_Right, Qt::ShiftModifier);  // to the low nibble: selects the byte
}

// A point one pixel inside the left edge of a digit of `byte`, as painted.
inline QPoint DigitPoint(const CHexEditBase& edit, std::int64_t byte, bool high) {
  const HexEditLayout& l = edit.Layout();
  const std::int64_t row = byte / l.bytesPerRow - edit.TopRow();
  const std::int64_t column = byte % l.bytesPerRow;
  const std::int64_t x = l.textArea.left + l.hexStart - edit.ScrollX() + l.charWidth * (3 * column + (high ? 0 : 1)) + 1;
  const std::int64_t y = l.textArea.top + row * l.charHeight + l.charHeight / 2;
  return QPoint(static_cast<int>(x), static_cast<int>(y));
}

inline void SendMouse(CHexEditBase& edit, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                      Qt::MouseButtons buttons) {
  QWidget* vp = edit.viewport();
  QMouseEvent event(type, QPointF(pos), vp->mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(vp, &event);
}
inline void Press(CHexEditBase& e, QPoint p) { SendMouse(e, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton); }
inline void DragMove(CHexEditBase& e, QPoint p) { SendMouse(e, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton); }
inline void Release(CHexEditBase& e, QPoint p) { SendMouse(e, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton); }
inline void Click(CHexEditBase& e, QPoint p) {
  Press(e, p);
  Release(e, p);
}

inline void Wheel(CHexEditBase& edit, int deltaY) {
  QWidget* vp = edit.viewport();
  const QPointF pos(20, 20);
  QWheelEvent event(pos, vp->mapToGlobal(pos), QPoint(), QPoint(0, deltaY), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(vp, &event);
}

inline QImage GrabViewport(CHexEditBase& edit) {
  return edit.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline int CountPixels(const QImage& image, const QRect& rect, const std::function<bool(QColor)>& test) {
  int n = 0;
  const QRect r = rect.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) {
      if (test(image.pixelColor(x, y))) ++n;
    }
  }
  return n;
}

inline int CountColour(const QImage& image, const QRect& rect, const QColor& colour) {
  return CountPixels(image, rect, [&](QColor c) { return c.rgb() == colour.rgb(); });
}

// The clipboard of one test, so tests do not see each other's copies.
class RecordingClipboard : public ClipboardAccess {
 public:
  const QMimeData* MimeData() const override { return data_.get(); }
  void SetMimeData(QMimeData* data) override {
    data_.reset(data);
    ++sets;
  }
  int sets = 0;

 private:
  std::unique_ptr<QMimeData> data_;
};

}  // namespace nrflash::test
