// SPDX-License-Identifier: MIT
// The window's touch channel table: its layout (InitTouchTable) and the
// cells the refresher writes the shown channels into.
#pragma once

#include "controls/CListCtrlCl.h"
#include "app/TouchTableGrid.h"

namespace nrflash {

// Builds the 13 x 11 table: headers and widths, colours, row height, the
// channel names and the "0" values.
void InitTouchTable(CListCtrlCl& list);

class ListTouchTable final : public TouchTableCells {
 public:
  explicit ListTouchTable(CListCtrlCl& list) : list_(list) {}

  void SetCellText(int row, int column, std::string_view text) override;
  void SetCellColour(int row, int column, std::uint32_t colour) override;
  void SetCellEditable(int row, int column) override;

 private:
  CListCtrlCl& list_;
};

// The threshold typed into the editor: its leading digits (none: 0).
std::int32_t ThresholdFromText(const QString& text);

}  // namespace nrflash
