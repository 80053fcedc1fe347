// SPDX-License-Identifier: MIT
#include "app/TouchChannelTable.h"

#include <QCoreApplication>

#include "core/Text.h"

namespace nrflash {

// Dresses a list control as the touch table, passes the refresher's cell writes on to it with
// colours and UTF-8 text converted for Qt, and reads typed thresholds back. InitTouchTable has to
// run before the first refresh, because the refresher writes only differences from the look it
// leaves behind.
static constexpr const char* kTouchedDescription = NR_TRANSLATE_NOOP("nrflash", "触摸");

void InitTouchTable(CListCtrlCl& list) {
  list.setShowGrid(true);
  list.SetColumnColour(0, FromColorRef(kTouchGrey));
  list.SetColumnColour(6, FromColorRef(kTouchGrey));
  list.SetListBackground(FromColorRef(kTouchGrey));
  list.SetBelowRowsColour(FromColorRef(kTouchDarkSlate));
  list.SetRowHeight(kTouchRowHeight);

  CHeaderCtrlCl& header = list.Header();
  header.HeightFactor = 1.8f;
  header.FixedColumns = kTouchColumns;
  header.HeaderFontHeight = 14;
  header.HeaderFontWidth = 0;
  header.HeaderTextColour = QColor(255, 255, 255);
  header.GradientRed = 0;
  header.GradientGreen = 0;
  header.GradientBlue = 255;
  header.GradientStep = 1;
  list.SetCellFont(15, 0);
  list.SetCellTextColour(QColor(0, 0, 0));

  for (int c = 0; c < kTouchColumns; ++c) {
    const TouchColumnLayout& layout = kTouchColumnLayout[static_cast<std::size_t>(c)];
    list.InsertColumn(c, QCoreApplication::translate(kTextContext, layout.header), layout.width);
  }
  for (int r = 0; r < kTouchRows; ++r) {
    list.InsertItem(r, QString::fromStdString(TouchInitialCellText(r, 0)));
    for (int c = 1; c < kTouchColumns; ++c) list.SetItemText(r, c, QString::fromStdString(TouchInitialCellText(r, c)));
  }
  list.horizontalHeader()->updateGeometry();
  // The editor over a threshold is named after its channel: "TP3 门限值".
  list.SetEditorName([&list](int row, int column) {
    // Columns 0-5 take their name from column 0, the others from column 6: row 3, column 10 gives
    // "TP15" and that column's header.
    const int nameColumn = column < 6 ? 0 : 6;
    return list.ItemText(row, nameColumn).trimmed() + QLatin1Char(' ') +
           list.model()->headerData(column, Qt::Horizontal).toString();
  });
}

void ListTouchTable::SetCellText(int row, int column, std::string_view text) {
  list_.SetItemText(row, column, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void ListTouchTable::SetCellColour(int row, int column, std::uint32_t colour) {
  list_.SetCellColour(row, column, FromColorRef(colour));
  // A touched key's red name is told to assistive tools too.
  if (row < kTouchRefRow && (column == 0 || column == 6))
    list_.SetCellDescription(row, column, colour == kTouchRed ? QCoreApplication::translate(kTextContext, kTouchedDescription)
                                                              : QString());
}

void ListTouchTable::SetCellEditable(int row, int column) { list_.SetCellEditable(row, column); }

std::int32_t ThresholdFromText(const QString& text) {
  std::int64_t value = 0;
  for (const QChar ch : text.trimmed()) {
    // isDigit() also accepts digits of other scripts, for which subtracting '0' would give a wrong
    // value. A sign stops the loop too, so "-5" gives 0 and "42x" gives 42.
    if (!ch.isDigit() || ch.unicode() > 0x7F) break;
    value = value * 10 + (ch.unicode() - u'0');
    // Tested after each digit, so value stays far below the 64-bit limit; "99999999999" gives
    // 2147483647.
    if (value > 0x7FFFFFFF) return 0x7FFFFFFF;
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace nrflash
