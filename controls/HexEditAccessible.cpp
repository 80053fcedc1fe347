// SPDX-License-Identifier: MIT
#include "controls/HexEditAccessible.h"

#include <QCoreApplication>

#include "controls/CHexEditBase.h"

namespace nrflash {
namespace {

// Between the columns of a row, as the view leaves room between them.
const QString kColumnGap = QStringLiteral("  ");

// Answers Qt's request for an accessible interface by exact class name, namespace included. The
// name test is what makes the static_cast valid; a null result leaves the object to other
// factories.
QAccessibleInterface* Factory(const QString& className, QObject* object) {
  if (className == QLatin1String("nrflash::CHexEditBase") && object && object->isWidgetType())
    return new HexEditAccessible(static_cast<CHexEditBase*>(object));
  return nullptr;
}

// Rounds up, so a partly filled last row counts: 17 bytes at 16 per row give (17 + 15) / 16 = 2,
// and no data gives 0. A row width of 0 is treated as 1 to avoid dividing by zero.
qint64 RowCount(const CHexEditBase& v) {
  const qint64 perRow = std::max<qint64>(1, v.BytesPerRow());
  return (static_cast<qint64>(v.Data().size()) + perRow - 1) / perRow;
}

// One row as read out, line break included. TextOffsetOf repeats this column order in its own
// arithmetic, so a change here needs the same change there.
QString RowText(const CHexEditBase& v, qint64 row) {
  QString line;
  if (v.ShowAddress()) line += v.RowAddressText(row) + kColumnGap;
  line += v.RowHexText(row);
  if (v.ShowAscii()) line += kColumnGap + v.RowAsciiText(row);
  return line + QLatin1Char('\n');
}

}  // namespace

HexEditAccessible::HexEditAccessible(CHexEditBase* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

void HexEditAccessible::Install() {
  // The initialiser of a function-level static runs once, so repeated calls do not register the
  // factory again.
  static const bool installed = [] {
    QAccessible::installFactory(Factory);
    return true;
  }();
  (void)installed;
}

const CHexEditBase& HexEditAccessible::View() const { return *static_cast<const CHexEditBase*>(widget()); }

QString HexEditAccessible::text(QAccessible::Text t) const {
  if (t != QAccessible::Value) return QAccessibleWidget::text(t);
  const CHexEditBase& v = View();
  const auto bytes = v.Data();
  const qint64 caret = v.CaretPos();
  // With no data there is no caret byte, and the value is empty.
  if (caret < 0 || caret >= static_cast<qint64>(bytes.size())) return {};
  // A caret at 26 on a byte of 10 gives the offset 0000001A and the byte 0A.
  return QCoreApplication::translate("nrflash::CHexEditBase", "偏移 0x%1：0x%2")
      .arg(QString::number(caret, 16).toUpper().rightJustified(8, QLatin1Char('0')),
           QString::number(bytes[static_cast<std::size_t>(caret)], 16).toUpper().rightJustified(2, QLatin1Char('0')));
}

QAccessible::State HexEditAccessible::state() const {
  QAccessible::State s = QAccessibleWidget::state();
  s.readOnly = View().ReadOnly();
  s.editable = !View().ReadOnly();
  s.multiLine = View().MultiLine();
  return s;
}

void* HexEditAccessible::interface_cast(QAccessible::InterfaceType t) {
  // With two base classes the text interface sits at its own address inside the object, so the
  // cast has to come before the conversion to void*.
  if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
  return QAccessibleWidget::interface_cast(t);
}

// Adds the full text of the rows above, then the address prefix, then three characters per byte.
// At 16 bytes per row, index 18 is row 1, column 2: the length of row 0, plus the prefix, plus 6.
// The cost grows with the row number, since each earlier row is built for its length.
int HexEditAccessible::TextOffsetOf(const CHexEditBase& v, qint64 index) {
  const qint64 perRow = std::max<qint64>(1, v.BytesPerRow());
  const qint64 row = index / perRow;
  qint64 offset = 0;
  for (qint64 r = 0; r < row; ++r) offset += RowText(v, r).size();
  if (v.ShowAddress()) offset += v.RowAddressText(row).size() + kColumnGap.size();
  return static_cast<int>(offset + (index % perRow) * 3);  // "XX " per byte
}

QString HexEditAccessible::AllText() const {
  const CHexEditBase& v = View();
  QString all;
  for (qint64 row = 0, rows = RowCount(v); row < rows; ++row) all += RowText(v, row);
  return all;
}

void HexEditAccessible::selection(int, int* startOffset, int* endOffset) const { *startOffset = *endOffset = 0; }

int HexEditAccessible::cursorPosition() const {
  const CHexEditBase& v = View();
  return v.Data().empty() ? 0 : TextOffsetOf(v, v.CaretPos());
}

QString HexEditAccessible::text(int startOffset, int endOffset) const {
  const QString all = AllText();
  startOffset = std::clamp(startOffset, 0, static_cast<int>(all.size()));
  // A negative end means the end of the text. Limiting the end to no less than the start keeps the
  // length passed to mid() from going negative, which would mean "the rest".
  endOffset = endOffset < 0 ? static_cast<int>(all.size()) : std::clamp(endOffset, startOffset, static_cast<int>(all.size()));
  return all.mid(startOffset, endOffset - startOffset);
}

// Sums the row lengths without joining the rows; the result has to equal the length of AllText(),
// against which offsets are clamped.
int HexEditAccessible::characterCount() const {
  const CHexEditBase& v = View();
  int count = 0;
  for (qint64 row = 0, rows = RowCount(v); row < rows; ++row) count += static_cast<int>(RowText(v, row).size());
  return count;
}

QString HexEditAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
  *startOffset = *endOffset = offset;
  return {};
}

}  // namespace nrflash
