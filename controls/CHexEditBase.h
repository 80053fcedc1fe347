// SPDX-License-Identifier: MIT
// CHexEditBase: the hex viewer and editor of the write-buffer page.
//
// Three columns over the control's own copy of the bytes: addresses, hex
// digits and characters. The caret sits on one nibble of a byte and typing a
// hex digit overwrites that nibble (nothing is ever inserted or removed).
// The keyboard and the mouse select ranges; Shift extends from SelAnchor.
// Copy puts the selection on the clipboard as raw "BinaryData" and as hex
// text; paste takes only the raw form and overwrites from the selection
// start (or the caret), cut at the end of the data. Editing here never
// changes the loaded firmware image: SetData copies.
//
// Multi-line mode (the default, and what the page uses) has 5-pixel margins,
// scroll bars, BytesPerRow bytes per row and scrolls by itself while a
// selection is dragged above or below the text. Single-line mode shows every
// byte on one line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>

#include "controls/ClipboardAccess.h"
#include "controls/HexEditColours.h"
#include "controls/HexEditLayout.h"
#include "controls/HexEditPainter.h"

class QMenu;

namespace nrflash {

class CHexEditBase : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit CHexEditBase(QWidget* parent = nullptr);
  ~CHexEditBase() override;

  // Shows a copy of `bytes`. Clears the selection and the anchor and puts
  // the caret on byte 0, high nibble. A null pointer shows nothing.
  void SetData(const std::uint8_t* bytes, std::size_t length);
  void SetData(std::span<const std::uint8_t> bytes) { SetData(bytes.data(), bytes.size()); }
  std::span<const std::uint8_t> Data() const { return data_; }

  unsigned AddressDigits() const { return addressDigits_; }
  void SetAddressDigits(unsigned digits);
  unsigned BytesPerRow() const { return bytesPerRow_; }
  void SetBytesPerRow(unsigned count);
  bool ShowAddress() const { return showAddress_; }
  void SetShowAddress(bool show);
  bool ShowAscii() const { return showAscii_; }
  void SetShowAscii(bool show);
  bool ReadOnly() const { return readOnly_; }
  virtual void SetReadOnly(bool readOnly, bool repaint = true);
  bool MultiLine() const { return multiLine_; }
  void SetMultiLine(bool multiLine);

  // Only fixed-pitch fonts are taken: QWidget::setFont with a proportional
  // font leaves the current one in place.

  std::int64_t CaretPos() const { return caretPos_; }
  bool CaretHighNibble() const { return caretHighNibble_; }
  std::int64_t SelStart() const { return selStart_; }  // -1: no selection
  std::int64_t SelEnd() const { return selEnd_; }
  std::int64_t SelAnchor() const { return selAnchor_; }  // -1: none
  std::int64_t TopRow() const { return topRow_; }
  int ScrollX() const { return scrollX_; }

  // Where things are drawn, in viewport pixels.
  const HexEditLayout& Layout() const { return layout_; }
  HexEditColours Colours() const;
  // The caret while it exists: the control has the focus and the caret byte
  // is on a visible row.
  std::optional<QRect> CaretRect() const;
  std::optional<HexEditHit> HitTest(QPoint viewportPoint) const;
  // The text drawn in each column of data row `row` (empty past the data).
  QString RowAddressText(std::int64_t row) const;
  QString RowHexText(std::int64_t row) const;
  QString RowAsciiText(std::int64_t row) const;

  // Scrolling while a selection drag is above (-1) or below (+1) the text:
  // one row every AutoScrollSpeed() + 1 ticks of 5 ms; 0 when not scrolling.
  int AutoScrollDirection() const { return autoScrollDirection_; }
  int AutoScrollSpeed() const { return autoScrollDirection_ != 0 ? autoScrollSpeed_ : 0; }

  bool CanCopy() const;
  bool CanPaste() const;
  // Null selects the system clipboard. The control does not own it.
  void SetClipboard(ClipboardAccess* clipboard);

 public slots:
  void Copy();
  void Paste();
  void SelectAll();

 signals:
  // The bytes changed by typing or by a paste of at least one byte.
  void changed();

 protected:
  // Called before the context menu opens, after "Copy" and "Paste" are in.
  virtual void AddContextMenuItems(QMenu& menu);

  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  std::int64_t Length() const { return static_cast<std::int64_t>(data_.size()); }
  bool HasSelection() const { return selStart_ >= 0; }
  void ClearSelection();
  void SelectRange(std::int64_t a, std::int64_t b);

  void AcceptFont(const QFont& font);
  void Relayout();
  void SyncScrollBars();
  void SetTopRow(std::int64_t row);
  void ScrollToShow(std::int64_t byte);
  void PlaceCaret();
  void Repaint();

  void MoveCaret(std::int64_t delta, bool highNibble, bool extend);
  bool TypeHexDigit(QChar c);
  void DragTo(QPoint point);
  void UpdateAutoScroll(QPoint point);
  void StopAutoScroll();
  void AutoScrollTick();

  ClipboardAccess& Clipboard() const;

  std::vector<std::uint8_t> data_;
  unsigned addressDigits_ = 8;
  unsigned bytesPerRow_ = 16;
  bool showAddress_ = false;
  bool showAscii_ = false;
  bool readOnly_ = false;
  bool multiLine_ = true;

  std::int64_t selStart_ = -1;
  std::int64_t selEnd_ = -1;
  std::int64_t selAnchor_ = -1;
  std::int64_t dragPos_ = -1;
  std::int64_t caretPos_ = 0;
  bool caretHighNibble_ = true;
  std::int64_t topRow_ = 0;
  int scrollX_ = 0;

  HexEditLayout layout_;
  HexEditPainter painter_;
  QFont acceptedFont_;
  bool fontGuard_ = false;
  bool syncingScrollBars_ = false;

  // Caret blinking (the desktop's cursor flash time; 0 = steady).
  QBasicTimer blinkTimer_;
  bool caretBlinkOn_ = true;

  // Mouse selection.
  bool leftPressed_ = false;
  bool dragStarted_ = false;
  QRect dragRect_;
  QPoint lastMousePoint_;
  QBasicTimer autoScrollTimer_;
  int autoScrollDirection_ = 0;
  int autoScrollSpeed_ = 0;
  int autoScrollCountdown_ = 0;
  int wheelRemainder_ = 0;

  std::unique_ptr<SystemClipboard> systemClipboard_;
  ClipboardAccess* clipboard_ = nullptr;
};

}  // namespace nrflash
