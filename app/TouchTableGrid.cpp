// SPDX-License-Identifier: MIT
#include "app/TouchTableGrid.h"

#include "core/Text.h"

namespace nrflash {

// Places the touch channels and a reference row in a grid and turns successive touch states into
// few cell writes. Show compares the new state with last_, the one it showed before, finds the
// cells through TouchCellOf and sends the differences through a counting Writer to a
// TouchTableCells. That interface has no way to read a cell, so last_ must match what the cells
// hold; whoever rebuilds them has to call Rebuilt().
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
  // The right half repeats the left one six columns further on: the threshold of TP15 is at row 3,
  // column 6 + 4 = 10.
  return TouchCell{tp - 12, 6 + c};
}

TouchCell TouchRefCellOf(TouchColumn column) { return TouchCell{kTouchRefRow, static_cast<int>(column)}; }

// Inverse of TouchCellOf for the threshold column: row 3, column 10 gives 3 + 12 = 15. The TP_REF
// row gives none, as it has no threshold.
std::optional<int> TouchThresholdChannelAt(int row, int column) {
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

std::uint32_t TouchNameColour(TouchMark mark) {
  switch (mark) {
    case TouchMark::Active:
      return kTouchGreen;
    case TouchMark::Touched:
      return kTouchRed;
    case TouchMark::Inactive:
      break;
  }
  return kTouchGrey;
}

std::uint32_t TouchValueColour(bool valuesActive) { return valuesActive ? kTouchWhite : kTouchGrey; }
std::uint32_t TouchRefColour(bool valuesActive) { return valuesActive ? kTouchLightBlue : kTouchGrey; }

namespace {

constexpr TouchColumn kValueColumns[] = {TouchColumn::Current, TouchColumn::Base, TouchColumn::Difference,
                                         TouchColumn::Threshold};

std::int32_t ValueOf(const TouchShownChannel& c, TouchColumn column) {
  switch (column) {
    case TouchColumn::Current:
      return c.current;
    case TouchColumn::Base:
      return c.base;
    case TouchColumn::Difference:
      return c.difference;
    // Stands for Threshold; the callers pass value columns only, so Name does not get here.
    default:
      return c.threshold;
  }
}

class Writer {
 public:
  explicit Writer(TouchTableCells& cells) : cells_(cells) {}
  void Text(TouchCell at, std::int32_t value) {
    cells_.SetCellText(at.row, at.column, std::to_string(value));
    ++writes;
  }
  void Colour(TouchCell at, std::uint32_t was, std::uint32_t now) {
    if (was == now) return;
    cells_.SetCellColour(at.row, at.column, now);
    ++writes;
  }
  void Editable(TouchCell at) {
    cells_.SetCellEditable(at.row, at.column);
    ++writes;
  }
  int writes = 0;

 private:
  TouchTableCells& cells_;
};

}  // namespace

int TouchTableRefresher::Show(const TouchShown& shown, TouchTableCells& cells) {
  Writer w(cells);
  // Tested for any difference, not for growth, so changing to a state with a lower clear count
  // rewrites the values too.
  const bool cleared = shown.clears != last_.clears;
  for (int tp = 0; tp < kTouchChannels; ++tp) {
    const TouchShownChannel& was = last_.channels[static_cast<std::size_t>(tp)];
    const TouchShownChannel& now = shown.channels[static_cast<std::size_t>(tp)];
    if (!cleared && was == now) continue;
    w.Colour(*TouchCellOf(tp, TouchColumn::Name), TouchNameColour(was.name), TouchNameColour(now.name));
    for (TouchColumn c : kValueColumns) {
      const TouchCell at = *TouchCellOf(tp, c);
      w.Colour(at, TouchValueColour(was.valuesActive), TouchValueColour(now.valuesActive));
      // The number alone can't tell: if the board reports 250 again after the user typed 300 over
      // it, was and now both hold 250 while the cell shows 300.
      const bool again = c == TouchColumn::Threshold && was.thresholdShows != now.thresholdShows;
      if (cleared || again || ValueOf(was, c) != ValueOf(now, c)) w.Text(at, ValueOf(now, c));
    }
    if (now.editable && !was.editable) w.Editable(*TouchCellOf(tp, TouchColumn::Threshold));
  }
  const TouchShownChannel& was = last_.ref;
  const TouchShownChannel& now = shown.ref;
  // The name cell and the blank threshold cell of TP_REF change colour together with its three
  // values.
  for (int column = 0; column <= 4; ++column)
    w.Colour(TouchCell{kTouchRefRow, column}, TouchRefColour(was.valuesActive), TouchRefColour(now.valuesActive));
  for (TouchColumn c : {TouchColumn::Current, TouchColumn::Base, TouchColumn::Difference})
    if (cleared || ValueOf(was, c) != ValueOf(now, c)) w.Text(TouchRefCellOf(c), ValueOf(now, c));
  // Must come last: was refers into last_, so storing the new state earlier would make the
  // comparisons find no change.
  last_ = shown;
  return w.writes;
}

}  // namespace nrflash
