// The window's touch channel table: its layout (InitTouchTable) and the
// adapter through which the touch procedure writes into it.
#pragma once

#include "controls/CListCtrlCl.h"
#include "touch/TouchTableLayout.h"

namespace nrflash {

// Builds the 13 x 11 table: headers and widths, colours, row height, the
// channel names and the "0" values.
void InitTouchTable(CListCtrlCl& list);

class ListTouchTable final : public TouchTable {
 public:
  explicit ListTouchTable(CListCtrlCl& list) : list_(list) {}

  void SetCellText(int row, int column, std::string_view text) override;
  void SetCellColour(int row, int column, std::uint32_t colour) override;
  void SetCellEditable(int row, int column) override;
  void Repaint() override;

 private:
  CListCtrlCl& list_;
};

// The threshold typed into the editor: its leading digits (none: 0).
std::int32_t ThresholdFromText(const QString& text);

}  // namespace nrflash
