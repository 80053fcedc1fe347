// SPDX-License-Identifier: MIT
#pragma once

#include "app/Accessibility.h"

#include "serial/PortList.h"

namespace nrflash {

// The editable port list of a panel: announces its drop-down before it
// opens, so a stale list can be rebuilt first, and serves the port-list
// procedures. A typed path (/dev/pts/5, /tmp/chip) is taken as the port.
// Its drop-down is at least as wide as its longest port name, however
// narrow the box itself is: names like "sim-downloader" or
// /dev/serial/by-id/usb-FTDI_... are read whole, never elided; the box's
// tooltip is the chosen name. A name longer than the field shows its end,
// where the device is ("…/pts/0"), while the field is not being edited;
// editing shows it as typed.
class PortComboBox : public QComboBox, public PortCombo {
  Q_OBJECT

 public:
  explicit PortComboBox(QWidget* parent = nullptr);

  void showPopup() override;

  // Width of the drop-down's list that shows every name whole.
  int PopupWidthForItems() const;
  // What the field shows while it is not being edited.
  QString ShownText() const;

  // PortCombo
  void Clear() override { clear(); }
  void Add(const std::string& name) override { addItem(QString::fromStdString(name)); }
  void Select(int row) override { setCurrentIndex(row < count() ? row : -1); }
  int SelectedRow() const override { return currentIndex(); }

 signals:
  void aboutToDropDown();
};

}  // namespace nrflash
