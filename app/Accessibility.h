// SPDX-License-Identifier: MIT
// Names and labels for screen readers and UI robots (AT-SPI on Linux).
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QString>
#include <QWidget>

namespace nrflash {

// `name` is what a screen reader speaks for the control (a button's text
// without its mnemonic), `description` what the control does.
void NameControl(QWidget& control, const QString& name, const QString& description = {});

// Makes `label` the visible label of `control`: the control is named and
// labelled by the label's text (without a mnemonic), and a mnemonic in the
// label moves the focus to it. A list keeps Qt's own accessible (its
// entries, its value, its actions); on Linux a list is named by its current
// entry and reached from its label through the "labelled by" relation the
// buddy gives it.
void LabelControl(QLabel& label, QWidget& control, const QString& description = {});

// Sets the Tab order to follow `groups`: each group is a widget and the
// widgets inside it that take the focus by Tab, in their present order.
// Hidden or disabled widgets are passed over by Tab as always.
void ChainTabOrder(const QList<QWidget*>& groups);

// "编程(&P)" -> "编程", "&Program" -> "Program".
QString WithoutMnemonic(const QString& text);

}  // namespace nrflash
