// SPDX-License-Identifier: MIT
// CHexEditBase: bytes, settings, layout, scrolling, painting and the
// clipboard commands. Keyboard and mouse handling is in CHexEditBaseInput.cpp.
#include "controls/CHexEditBase.h"

#include <algorithm>
#include <limits>

#include <QAccessible>
#include <QEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyleHints>
#include <QTimerEvent>

#include "controls/HexEditAccessible.h"
#include "controls/HexEditClipboard.h"
#include "controls/HexEditText.h"

namespace nrflash {

namespace {

// QFontInfo describes the font actually matched, not the one asked for, so a missing family
// replaced by a proportional one is rejected.
bool IsFixedPitch(const QFont& font) { return QFontInfo(font).fixedPitch(); }

// The desktop's fixed font, or failing that any monospace family there is.
QFont DefaultFixedFont() {
  const QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  if (IsFixedPitch(system)) return system;
  for (const char* family : {"DejaVu Sans Mono", "Liberation Mono", "Monospace"}) {
    QFont font(QString::fromLatin1(family));
    font.setStyleHint(QFont::TypeWriter);
    if (IsFixedPitch(font)) return font;
  }
  return system;
}

// Rows are counted in 64 bits but QScrollBar takes int, so larger values stop at the int maximum.
int ToScrollBarValue(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, 0, std::numeric_limits<int>::max()));
}

}  // namespace

CHexEditBase::CHexEditBase(QWidget* parent)
    : QAbstractScrollArea(parent), systemClipboard_(std::make_unique<SystemClipboard>()) {
  HexEditAccessible::Install();
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  // Qt no longer erases the viewport before a paint, so paintEvent has to cover the whole exposed
  // area itself.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setAutoFillBackground(false);
  // Sets acceptedFont_, which Relayout measures with, and so also produces the first layout.
  AcceptFont(DefaultFixedFont());
}

CHexEditBase::~CHexEditBase() = default;

// --- bytes and settings -----------------------------------------------------

void CHexEditBase::SetData(const std::uint8_t* bytes, std::size_t length) {
  // Drag, selection and anchor hold positions in the old bytes, so they are dropped before the
  // data is replaced. Otherwise a later auto-scroll tick could use positions past the new end.
  StopAutoScroll();
  leftPressed_ = false;
  dragStarted_ = false;
  selStart_ = selEnd_ = -1;
  selAnchor_ = -1;
  dragPos_ = -1;
  if (bytes != nullptr) {
    // vector::assign does not allow a source inside the vector itself, so `bytes` must not come
    // from this control's own Data().
    data_.assign(bytes, bytes + length);
  } else {
    data_.clear();
  }
  caretPos_ = 0;
  caretHighNibble_ = true;
  // Needs the new data in place, since the layout depends on Length().
  Relayout();
  PlaceCaret();
}

void CHexEditBase::SetAddressDigits(unsigned digits) {
  addressDigits_ = digits;
  Relayout();
  PlaceCaret();
}

// Row arithmetic elsewhere uses layout_.bytesPerRow, not this setting, so a new count takes effect
// only through Relayout.
void CHexEditBase::SetBytesPerRow(unsigned count) {
  bytesPerRow_ = count;
  Relayout();
  PlaceCaret();
}

void CHexEditBase::SetShowAddress(bool show) {
  showAddress_ = show;
  Relayout();
  PlaceCaret();
}

void CHexEditBase::SetShowAscii(bool show) {
  showAscii_ = show;
  Relayout();
  PlaceCaret();
}

// No layout depends on this flag, so a repaint is enough. Pass false for `repaint` when the caller
// redraws anyway.
void CHexEditBase::SetReadOnly(bool readOnly, bool repaint) {
  readOnly_ = readOnly;
  if (repaint) Repaint();
}

void CHexEditBase::SetMultiLine(bool multiLine) {
  multiLine_ = multiLine;
  if (!multiLine_) StopAutoScroll();
  Relayout();
  PlaceCaret();
}

void CHexEditBase::ClearSelection() { selStart_ = selEnd_ = -1; }

// Takes the ends in either order and includes both: (9, 4) selects bytes 4 to 9, six bytes. There
// is no range check or repaint; both are up to the caller.
void CHexEditBase::SelectRange(std::int64_t a, std::int64_t b) {
  selStart_ = std::min(a, b);
  selEnd_ = std::max(a, b);
}

// --- font, layout and scrolling ---------------------------------------------

void CHexEditBase::AcceptFont(const QFont& font) {
  {
    // setFont delivers FontChange to changeEvent at once. The guard keeps that from calling
    // AcceptFont again.
    const QScopedValueRollback guard(fontGuard_, true);
    setFont(font);
  }
  // Read back rather than copied from `font`, because Qt fills unset attributes from the inherited
  // font.
  acceptedFont_ = QWidget::font();
  painter_.SetFont(acceptedFont_);
  Relayout();
  Repaint();
}

void CHexEditBase::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange && !fontGuard_) {
    if (IsFixedPitch(QWidget::font())) {
      AcceptFont(QWidget::font());
    } else {
      // A proportional font would break the columns: keep the old one.
      const QScopedValueRollback guard(fontGuard_, true);
      // Restoring the font raises another FontChange, which the guard makes this handler pass
      // over.
      setFont(acceptedFont_);
    }
  }
  QAbstractScrollArea::changeEvent(event);
}

// Recomputes everything that depends on data length, font, settings or viewport size, so it must
// follow a change to one of them. The scroll position is then pulled into the new limits: top row
// 40 becomes 10 if maxTopRow shrinks to 10.
void CHexEditBase::Relayout() {
  const QFontMetrics metrics(acceptedFont_);
  HexEditLayoutInput in;
  in.clientWidth = viewport()->width();
  in.clientHeight = viewport()->height();
  in.charWidth = metrics.horizontalAdvance(QLatin1Char('0'));
  in.charHeight = metrics.height();
  in.multiLine = multiLine_;
  in.addressDigits = addressDigits_;
  in.bytesPerRow = bytesPerRow_;
  in.showAddress = showAddress_;
  in.showAscii = showAscii_;
  in.dataLength = Length();
  layout_ = ComputeHexEditLayout(in);
  topRow_ = std::clamp<std::int64_t>(topRow_, 0, layout_.maxTopRow);
  scrollX_ = std::clamp(scrollX_, 0, layout_.maxScrollX);
  SyncScrollBars();
  Repaint();
}

void CHexEditBase::SyncScrollBars() {
  // Changing a bar's range or value calls scrollContentsBy, which would copy half-updated bar
  // values back into topRow_ and scrollX_. The guard makes it return early.
  const QScopedValueRollback guard(syncingScrollBars_, true);
  const Qt::ScrollBarPolicy policy = multiLine_ ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
  // A policy change can show or hide a bar and resize the viewport, which leads back here through
  // resizeEvent, so it is set only when it differs.
  if (verticalScrollBarPolicy() != policy) setVerticalScrollBarPolicy(policy);
  if (horizontalScrollBarPolicy() != policy) setHorizontalScrollBarPolicy(policy);

  QScrollBar* v = verticalScrollBar();
  v->setRange(0, multiLine_ ? ToScrollBarValue(layout_.maxTopRow) : 0);
  v->setSingleStep(1);
  // A very low viewport may hold no full row, yet paging must still move by one.
  v->setPageStep(std::max(1, layout_.fullRows));
  v->setValue(ToScrollBarValue(topRow_));

  QScrollBar* h = horizontalScrollBar();
  // Horizontal scrolling counts pixels, unlike the vertical bar, which counts rows.
  h->setRange(0, multiLine_ ? layout_.maxScrollX : 0);
  h->setSingleStep(layout_.charWidth);
  h->setPageStep(std::max(1, layout_.textArea.Width()));
  h->setValue(scrollX_);
}

void CHexEditBase::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  Relayout();
}

void CHexEditBase::scrollContentsBy(int, int) {
  // Only scrolling that did not come from SyncScrollBars may change the position. The deltas are
  // ignored and the bars' absolute values read instead.
  if (syncingScrollBars_ || !multiLine_) return;
  topRow_ = std::clamp<std::int64_t>(verticalScrollBar()->value(), 0, layout_.maxTopRow);
  scrollX_ = std::clamp(horizontalScrollBar()->value(), 0, layout_.maxScrollX);
  PlaceCaret();
}

void CHexEditBase::SetTopRow(std::int64_t row) {
  topRow_ = std::clamp<std::int64_t>(row, 0, layout_.maxTopRow);
  SyncScrollBars();
  Repaint();
}

// Splits the byte into row and column: byte 35 at 16 per row is row 2, column 3. It does not
// repaint, so follow it with PlaceCaret or Repaint.
void CHexEditBase::ScrollToShow(std::int64_t byte) {
  topRow_ = TopRowToShow(layout_, topRow_, byte / layout_.bytesPerRow);
  scrollX_ = ScrollXToShow(layout_, scrollX_, byte % layout_.bytesPerRow);
  SyncScrollBars();
}

// --- caret and painting -------------------------------------------------------

void CHexEditBase::PlaceCaret() {
  // Restarts the blink in its visible phase, so the caret can be seen right after it moves.
  caretBlinkOn_ = true;
  const int flash = QGuiApplication::styleHints()->cursorFlashTime();
  if (hasFocus() && flash > 0) {
    // The flash time covers a full on and off cycle, so the caret toggles at half of it: 1000 ms
    // gives a toggle every 500 ms.
    blinkTimer_.start(flash / 2, this);
  } else {
    blinkTimer_.stop();
  }
  Repaint();
  // A screen reader follows the caret through the text it was offered.
  if (QAccessible::isActive() && !data_.empty()) {
    QAccessibleTextCursorEvent moved(this, HexEditAccessible::TextOffsetOf(*this, caretPos_));
    QAccessible::updateAccessibility(&moved);
  }
}

// update() only schedules a paint and Qt merges pending requests, so Relayout followed by
// PlaceCaret does not paint twice.
void CHexEditBase::Repaint() { viewport()->update(); }

std::optional<QRect> CHexEditBase::CaretRect() const {
  if (!hasFocus() || data_.empty()) return std::nullopt;
  const auto r = HexEditCaretRect(layout_, topRow_, scrollX_, caretPos_, caretHighNibble_);
  if (!r) return std::nullopt;
  return QRect(r->left, r->top, r->Width(), r->Height());
}

std::optional<HexEditHit> CHexEditBase::HitTest(QPoint viewportPoint) const {
  return HitTestHexEdit(layout_, Length(), topRow_, scrollX_, viewportPoint.x(), viewportPoint.y());
}

HexEditColours CHexEditBase::Colours() const { return HexEditColoursFor(palette()); }

QString CHexEditBase::RowAddressText(std::int64_t row) const {
  if (row < 0 || row >= layout_.rowCount) return {};
  return QString::fromLatin1(HexEditAddressText(static_cast<std::uint64_t>(row * layout_.bytesPerRow), addressDigits_));
}

QString CHexEditBase::RowHexText(std::int64_t row) const {
  if (row < 0 || row >= layout_.rowCount) return {};
  const auto offset = static_cast<std::size_t>(row * layout_.bytesPerRow);
  // The last row may be short: with 20 bytes at 16 per row, row 1 starts at 16 and has 4. The
  // subtraction is unsigned, so the row check above must come first.
  const auto count = std::min<std::size_t>(static_cast<std::size_t>(layout_.bytesPerRow), data_.size() - offset);
  return QString::fromLatin1(HexEditHexText(std::span(data_).subspan(offset, count)));
}

QString CHexEditBase::RowAsciiText(std::int64_t row) const {
  if (row < 0 || row >= layout_.rowCount) return {};
  const auto offset = static_cast<std::size_t>(row * layout_.bytesPerRow);
  const auto count = std::min<std::size_t>(static_cast<std::size_t>(layout_.bytesPerRow), data_.size() - offset);
  return QString::fromLatin1(HexEditAsciiText(std::span(data_).subspan(offset, count)));
}

void CHexEditBase::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  HexEditFrame frame;
  frame.layout = &layout_;
  frame.data = data_;
  frame.clientSize = viewport()->size();
  frame.topRow = topRow_;
  frame.scrollX = scrollX_;
  frame.selStart = selStart_;
  frame.selEnd = selEnd_;
  frame.focused = hasFocus();
  // In single-line mode the selection is kept but shown only while the control has the focus.
  frame.showSelection = multiLine_ || frame.focused;
  frame.showAddress = showAddress_;
  frame.showAscii = showAscii_;
  frame.addressDigits = addressDigits_;
  if (caretBlinkOn_) frame.caret = CaretRect();
  painter_.Paint(painter, frame, Colours());
}

void CHexEditBase::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  PlaceCaret();
}

void CHexEditBase::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  // PlaceCaret starts the timer again when the focus returns. Until then CaretRect gives nothing,
  // so the repaint removes the caret.
  blinkTimer_.stop();
  Repaint();
}

void CHexEditBase::timerEvent(QTimerEvent* event) {
  if (event->timerId() == blinkTimer_.timerId()) {
    caretBlinkOn_ = !caretBlinkOn_;
    if (const auto caret = CaretRect()) {
      // A blink redraws just the caret's rectangle; the whole viewport is updated only when there
      // is no caret to show.
      viewport()->update(*caret);
    } else {
      Repaint();
    }
  } else if (event->timerId() == autoScrollTimer_.timerId()) {
    AutoScrollTick();
  } else {
    QAbstractScrollArea::timerEvent(event);
  }
}

// --- clipboard commands -------------------------------------------------------

void CHexEditBase::SetClipboard(ClipboardAccess* clipboard) { clipboard_ = clipboard; }

// A clipboard given to SetClipboard is not owned, so it must stay valid for as long as it is set.
ClipboardAccess& CHexEditBase::Clipboard() const {
  return clipboard_ != nullptr ? *clipboard_ : static_cast<ClipboardAccess&>(*systemClipboard_);
}

bool CHexEditBase::CanCopy() const { return HasSelection() && !data_.empty(); }

// Checks only that the format is offered. Paste can still do nothing, for example when the content
// does not decode.
bool CHexEditBase::CanPaste() const { return !readOnly_ && HasBinaryData(Clipboard().MimeData()); }

void CHexEditBase::Copy() {
  if (!CanCopy()) return;
  const auto first = static_cast<std::size_t>(selStart_);
  // selEnd_ is inclusive, hence the + 1.
  const auto count = static_cast<std::size_t>(selEnd_ - selStart_ + 1);
  Clipboard().SetMimeData(MakeHexEditMimeData(std::span(data_).subspan(first, count), first,
                                              static_cast<std::uint64_t>(layout_.bytesPerRow)));
}

void CHexEditBase::Paste() {
  if (readOnly_ || data_.empty()) return;
  const QMimeData* mime = Clipboard().MimeData();
  if (!HasBinaryData(mime)) return;
  const std::optional<QByteArray> bytes = DecodeBinaryData(mime->data(QString::fromLatin1(kBinaryDataMimeType)));
  if (!bytes || bytes->isEmpty()) return;

  const std::int64_t start = HasSelection() ? selStart_ : caretPos_;
  // Only the selection's start matters: its end does not limit the paste, the end of the data
  // does. With 32 bytes, five pasted at 30 are cut to two.
  const std::int64_t count = std::min<std::int64_t>(bytes->size(), Length() - start);
  if (count <= 0) return;
  std::copy_n(reinterpret_cast<const std::uint8_t*>(bytes->constData()), count,
              data_.begin() + static_cast<std::ptrdiff_t>(start));

  SelectRange(start, start + count - 1);
  ScrollToShow(selStart_);
  // The end is shown last because the caret goes there, so it takes precedence when the range does
  // not fit the view.
  ScrollToShow(selEnd_);
  caretPos_ = selEnd_;
  caretHighNibble_ = false;
  PlaceCaret();
  // Emitted last, so a slot already sees the new bytes, selection and caret. The early returns
  // above change nothing and emit nothing.
  emit changed();
}

void CHexEditBase::SelectAll() {
  // Selecting everything again would only cost a repaint. Caret, anchor and scroll position are
  // left as they are.
  if (data_.empty() || (selStart_ == 0 && selEnd_ == Length() - 1)) return;
  SelectRange(0, Length() - 1);
  Repaint();
}

}  // namespace nrflash
