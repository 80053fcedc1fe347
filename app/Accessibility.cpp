// SPDX-License-Identifier: MIT
#include "app/Accessibility.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QRegularExpression>

namespace nrflash {
namespace {

// A screen reader or a UI robot chooses an entry of a list by selecting its
// item (the item's Toggle action), which moves no current item; the
// keyboard and the mouse in the open list move the current item and commit
// on Enter or a click, as before. A selection alone is taken as the choice.
void CommitAccessibleSelection(QComboBox& list) {
  QAbstractItemView* view = list.view();
  QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, &list,
                   [&list, view](const QItemSelection& selected) {
                     if (selected.indexes().size() != 1) return;
                     const QModelIndex chosen = selected.indexes().first();
                     if (chosen == view->currentIndex()) return;  // keyboard or mouse in the list
                     list.setCurrentIndex(chosen.row());
                     list.hidePopup();
                   });
}

}  // namespace

QString WithoutMnemonic(const QString& text) {
  static const QRegularExpression suffix(QStringLiteral("\\(&[^)]\\)$"));
  QString plain = text;
  plain.remove(suffix);
  plain.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  plain.remove(QLatin1Char('&'));
  plain.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return plain;
}

void NameControl(QWidget& control, const QString& name, const QString& description) {
  control.setAccessibleName(name);
  if (!description.isEmpty()) control.setAccessibleDescription(description);
}

void LabelControl(QLabel& label, QWidget& control, const QString& description) {
  label.setBuddy(&control);
  NameControl(control, WithoutMnemonic(label.text()), description);
  if (auto* list = qobject_cast<QComboBox*>(&control)) {
    CommitAccessibleSelection(*list);
    // An editable list's field is a control of its own in the tree.
    if (list->lineEdit()) NameControl(*list->lineEdit(), WithoutMnemonic(label.text()), description);
  }
}

void ChainTabOrder(const QList<QWidget*>& groups) {
  QList<QWidget*> order;
  for (QWidget* group : groups) {
    // A group that only hands the focus on to a widget inside it (a tab
    // widget to its tab bar) leaves the chain itself: setTabOrder moves the
    // proxy, and the group left behind would lead Tab back to it.
    if (QWidget* proxy = group->focusProxy(); proxy && group->isAncestorOf(proxy)) {
      group->setFocusProxy(nullptr);
      group->setFocusPolicy(Qt::NoFocus);
    }
    if (group->focusPolicy() & Qt::TabFocus) order << group;
    // The group's own Tab chain: from the group along nextInFocusChain, the
    // descendants that take Tab focus (a focus proxy stands for its owner).
    QWidget* w = group->nextInFocusChain();
    for (int guard = 0; w != group && guard < 10000; ++guard, w = w->nextInFocusChain()) {
      if (!group->isAncestorOf(w) || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy()) continue;
      if (!order.contains(w)) order << w;
    }
  }
  for (qsizetype i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

}  // namespace nrflash
