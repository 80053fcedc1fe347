// SPDX-License-Identifier: MIT
// The hex view as a screen reader sees it: named like any widget, its value
// the caret's offset and byte, and its text the rows it draws (address, hex
// digits, characters), with the caret on the caret byte's digits.
#pragma once

#include <QAccessibleWidget>

namespace nrflash {

class CHexEditBase;

class HexEditAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit HexEditAccessible(CHexEditBase* view);

  // Makes Qt build this interface for every CHexEditBase (once per process).
  static void Install();
  // Where the digits of byte `index` start in the text.
  static int TextOffsetOf(const CHexEditBase& view, qint64 index);

  QString text(QAccessible::Text t) const override;
  QAccessible::State state() const override;
  void* interface_cast(QAccessible::InterfaceType t) override;

  // QAccessibleTextInterface: the whole text, read-only.
  void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override;
  void setCursorPosition(int) override {}
  QString text(int startOffset, int endOffset) const override;
  int characterCount() const override;
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* startOffset, int* endOffset) const override;

 private:
  const CHexEditBase& View() const;
  QString AllText() const;
};

}  // namespace nrflash
