/*
 * Maps touch channels to the cells of a table and back, and gives the table its headings and
 * starting text. The 24 channels stand in two blocks of twelve rows, TP0 to TP11 from column 0 and
 * TP12 to TP23 from column 6, with column 5 as the gap and a separate row for the reference
 * channel. The functions each carry these offsets as plain numbers, so a change to the column
 * array has to be made in all of them.
 */
#include "touch/TouchTableLayout.h"

#include "core/Text.h"

namespace nrflash {

const std::array<TouchColumnLayout, kTouchColumns> kTouchColumnLayout{{
    {NR_TRANSLATE_NOOP("nrflash", "触摸通道"), 70},
    {NR_TRANSLATE_NOOP("nrflash", "当前值"), 65},
    {NR_TRANSLATE_NOOP("nrflash", "基准值"), 65},
    {NR_TRANSLATE_NOOP("nrflash", "差值"), 65},
    {NR_TRANSLATE_NOOP("nrflash", "门限值"), 65},
    {"     ", 40},
    {NR_TRANSLATE_NOOP("nrflash", "触摸通道"), 70},
    {NR_TRANSLATE_NOOP("nrflash", "当前值"), 65},
    {NR_TRANSLATE_NOOP("nrflash", "基准值"), 65},
    {NR_TRANSLATE_NOOP("nrflash", "差值"), 65},
    {NR_TRANSLATE_NOOP("nrflash", "门限值"), 65},
}};

std::optional<TouchCell> TouchCellOf(int tp, TouchColumn column) {
  if (tp < 0 || tp >= kTouchChannels) return std::nullopt;
  const int c = static_cast<int>(column);
  if (tp < 12) return TouchCell{tp, c};
  // TP15 in column 3 of its block lands in row 3, column 9.
  return TouchCell{tp - 12, 6 + c};
}

TouchCell TouchRefCellOf(TouchColumn column) { return TouchCell{kTouchRefRow, static_cast<int>(column)}; }

std::optional<int> TouchThresholdChannelAt(int row, int column) {
  // Leaves out the reference row, so none of its cells leads to a channel threshold.
  if (row < 0 || row >= 12) return std::nullopt;
  if (column == 4) return row;
  if (column == 10) return row + 12;
  return std::nullopt;
}

std::string TouchInitialCellText(int row, int column) {
  if (row < 0 || row >= kTouchRows || column < 0 || column >= kTouchColumns) return {};
  if (row == kTouchRefRow) {
    if (column == 0) return "TP_REF";
    if (column <= 3) return "0";
    if (column <= 9) return "    ";
    return "   ";
  }
  if (column == 0) return "TP" + std::to_string(row);
  if (column == 5) return "    ";
  if (column == 6) return "TP" + std::to_string(row + 12);
  return "0";
}

void ResetTouchTable(TouchTable& table) {
  for (int row = 0; row < kTouchRows; ++row)
    for (int column = 0; column < kTouchColumns; ++column) table.SetCellColour(row, column, kTouchGrey);
  // Text starts at column 1, so the names in column 0 are not rewritten, though their colour is
  // reset above.
  for (int row = 0; row < kTouchRows; ++row)
    for (int column = 1; column < kTouchColumns; ++column)
      table.SetCellText(row, column, TouchInitialCellText(row, column));
  table.Repaint();
}

}  // namespace nrflash
