// SPDX-License-Identifier: MIT
#include "app/PortComboBox.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionFrame>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

namespace nrflash {
namespace {

// The field of the port list: while it has no focus, a name too long for
// it is drawn cut at its start, so the end (the device name) stays in view.
class PortLineEdit : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

  QRect TextRect() const {
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    const QMargins margins = textMargins();
    // QLineEdit keeps two pixels between its contents rectangle and the text.
    return style()->subElementRect(QStyle::SE_LineEditContents, &panel, this).marginsRemoved(margins).adjusted(2, 0, -2, 0);
  }

  QString ShownText() const {
    if (hasFocus()) return text();
    return fontMetrics().elidedText(text(), Qt::ElideLeft, TextRect().width());
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    const QString shown = ShownText();
    if (hasFocus() || shown == text()) {
      QLineEdit::paintEvent(event);
      return;
    }
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter.drawText(TextRect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
  }
};

}  // namespace

PortComboBox::PortComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  setLineEdit(new PortLineEdit(this));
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

QString PortComboBox::ShownText() const {
  auto* field = static_cast<const PortLineEdit*>(lineEdit());
  return field ? field->ShownText() : currentText();
}

void PortComboBox::showPopup() {
  emit aboutToDropDown();  // may rebuild the list: measure afterwards
  // The popup takes its list's minimum width when that is wider than the box.
  view()->setMinimumWidth(count() > 0 ? PopupWidthForItems() : 0);
  QComboBox::showPopup();
}

}  // namespace nrflash
