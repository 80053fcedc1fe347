// SPDX-License-Identifier: MIT
// The window's channel table as a grid: 13 rows by 11 columns, where each
// channel's cells are, their widths and colours, and the refresher that
// writes what changed in the touch state's shown channels into the cells.
// Plain C++, so the engines' tests can check the table without a window.
//
// Rows 0-11 hold TP n in columns 0-4 and TP n+12 in columns 6-10 (name,
// 当前值, 基准值, 差值, 门限值); column 5 is a spacer; row 12 holds TP_REF in
// columns 0-4. A TP number of 24 or more has no cell.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "touch/TouchState.h"

namespace nrflash {

inline constexpr int kTouchRows = 13;      // 12 rows of two channels, then TP_REF
inline constexpr int kTouchColumns = 11;
inline constexpr int kTouchRefRow = 12;
inline constexpr int kTouchRowHeight = 26;

// COLORREF values, 0x00BBGGRR.
inline constexpr std::uint32_t kTouchGrey = 0xB2B2B2;       // RGB 178,178,178: background, inactive cells
inline constexpr std::uint32_t kTouchGreen = 0x29FC2D;      // RGB 45,252,41: name of an active channel
inline constexpr std::uint32_t kTouchWhite = 0xFFFFFF;      // value cells of an active channel
inline constexpr std::uint32_t kTouchLightBlue = 0xFF8D7B;  // RGB 123,141,255: TP_REF once channels are known
inline constexpr std::uint32_t kTouchRed = 0x0000FF;        // RGB 255,0,0: a touched key's name
inline constexpr std::uint32_t kTouchDarkSlate = 0x503B21;  // RGB 33,59,80: below the last row

// The value columns of a channel, in table order after its name.
enum class TouchColumn { Name = 0, Current = 1, Base = 2, Difference = 3, Threshold = 4 };

struct TouchCell {
  int row;
  int column;
  friend bool operator==(const TouchCell&, const TouchCell&) = default;
};

// The cell of TP `tp` in `column`; none for TP numbers of 24 or more.
std::optional<TouchCell> TouchCellOf(int tp, TouchColumn column);
TouchCell TouchRefCellOf(TouchColumn column);
// The TP whose threshold cell this is (column 4 or 10 of rows 0-11).
std::optional<int> TouchThresholdChannelAt(int row, int column);

struct TouchColumnLayout {
  const char* header;
  int width;  // pixels
};
extern const std::array<TouchColumnLayout, kTouchColumns> kTouchColumnLayout;

// Text a cell holds after a reset; column 0 ("TP0" .. "TP11", "TP_REF")
// only when the table is first built.
std::string TouchInitialCellText(int row, int column);

// The cells the refresher writes: the window's list, or a test's grid.
class TouchTableCells {
 public:
  virtual ~TouchTableCells() = default;
  virtual void SetCellText(int row, int column, std::string_view text) = 0;
  // Background colour (COLORREF) of one cell.
  virtual void SetCellColour(int row, int column, std::uint32_t colour) = 0;
  // The cell can be edited in place from now on.
  virtual void SetCellEditable(int row, int column) = 0;
};

// The colours of a channel's cells.
std::uint32_t TouchNameColour(TouchMark mark);
std::uint32_t TouchValueColour(bool valuesActive);
std::uint32_t TouchRefColour(bool valuesActive);

// Keeps cells showing a touch state's shown channels: each Show() writes
// only the cells whose text, colour or edit mark differ from what they show
// (a table as InitTouchTable builds it to begin with). A threshold the board
// reported again is written again, over what the user typed there, and a
// clear writes every value cell. Which state it shows may change from one
// call to the next (a replay, then the live link).
class TouchTableRefresher {
 public:
  // Returns the number of cell writes.
  int Show(const TouchShown& shown, TouchTableCells& cells);
  // The cells were rebuilt as InitTouchTable builds them.
  void Rebuilt() { last_ = TouchShown{}; }

 private:
  TouchShown last_{};
};

}  // namespace nrflash
