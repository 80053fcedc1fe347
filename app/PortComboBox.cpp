#include "app/PortComboBox.h"

namespace nrflash {

PortComboBox::PortComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
}

void PortComboBox::showPopup() {
  emit aboutToDropDown();
  QComboBox::showPopup();
}

}  // namespace nrflash
