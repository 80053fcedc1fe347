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
// label moves the focus to it.
void LabelControl(QLabel& label, QWidget& control, const QString& description = {});

// A list whose accessible name is its label's, as on every other desktop;
// Qt's own list on Linux reads its current entry as its name, and an empty
// list has none.
class NamedComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit NamedComboBox(QWidget* parent = nullptr);
};

// "编程(&P)" -> "编程", "&Program" -> "Program".
QString WithoutMnemonic(const QString& text);

}  // namespace nrflash
