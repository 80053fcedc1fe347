#include "app/PortComboBox.h"

#include <QAbstractItemView>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

namespace nrflash {

PortComboBox::PortComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  // A long name does not fit the box: its tooltip tells it whole.
  connect(this, &QComboBox::currentTextChanged, this, [this](const QString& name) { setToolTip(name); });
}

int PortComboBox::PopupWidthForItems() const {
  QAbstractItemView* list = view();
  // The delegate's own measure of the widest row, margins and all.
  int width = list->sizeHintForColumn(modelColumn());
  width += 2 * list->frameWidth();
  if (count() > maxVisibleItems())
    width += list->verticalScrollBar()->sizeHint().width() +
             std::max(0, style()->pixelMetric(QStyle::PM_ScrollView_ScrollBarSpacing));
  return width;
}

void PortComboBox::showPopup() {
  emit aboutToDropDown();  // may rebuild the list: measure afterwards
  // The popup takes its list's minimum width when that is wider than the box.
  view()->setMinimumWidth(count() > 0 ? PopupWidthForItems() : 0);
  QComboBox::showPopup();
}

}  // namespace nrflash
