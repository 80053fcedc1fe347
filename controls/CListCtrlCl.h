// SPDX-License-Identifier: MIT
// A table whose cells carry their own background colours and can be edited
// in place, one cell at a time.
//
// Colours and edit marks are attribute records kept in the order they were
// first set, at most one per (row, column); a record with row -1 stands for
// a whole column. A cell is filled with the list's background, then with the
// column background of the first record found for its column, then with its
// own cell background; its text is drawn centred in CellTextColour. The
// area below the last row shows BelowRowsColour. No row is ever shown
// selected.
//
// An editable cell opens a small editor over itself on a double click (when
// the owner's gate allows editing at all); Enter or the loss of focus
// commits it: the cell takes the text and editCommitted() reports it once,
// an emptied editor too (the owner reads no digits as 0). Escape leaves the
// cell as it was.
#pragma once

#include <QLineEdit>
#include <QTableWidget>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "controls/CHeaderCtrlCl.h"

namespace nrflash {

// A COLORREF (0x00BBGGRR) as a QColor.
QColor FromColorRef(std::uint32_t colourRef);

class CListCtrlCl : public QTableWidget {
  Q_OBJECT

 public:
  explicit CListCtrlCl(QWidget* parent = nullptr);

  CHeaderCtrlCl& Header() { return *header_; }
  QLineEdit& Editor() { return *editor_; }

  // Layout.
  void InsertColumn(int column, const QString& header, int width);
  void InsertItem(int row, const QString& text);
  void SetItemText(int row, int column, const QString& text);
  QString ItemText(int row, int column) const;
  void SetRowHeight(int pixels);
  int RowHeight() const { return rowHeight_; }

  // Look.
  void SetListBackground(const QColor& colour);
  QColor ListBackground() const { return listBackground_; }
  void SetBelowRowsColour(const QColor& colour);
  void SetCellFont(int height, int width = 0);
  QFont CellFont() const { return cellFont_; }
  void SetCellTextColour(const QColor& colour);

  // Attributes.
  void SetColumnColour(int column, const QColor& colour);
  // What a cell tells assistive tools beyond its text ("触摸"); empty: nothing.
  void SetCellDescription(int row, int column, const QString& description);
  void SetCellColour(int row, int column, const QColor& colour);
  void SetCellEditable(int row, int column);
  // The background a cell is drawn with.
  QColor CellBackground(int row, int column) const;
  bool CellEditable(int row, int column) const;

  // Editing.
  // Editing is allowed only while `gate` says so (always when none is set).
  void SetEditGate(std::function<bool()> gate) { editGate_ = std::move(gate); }
  // The accessible name of the editor open over (row, column).
  void SetEditorName(std::function<QString(int row, int column)> name) { editorName_ = std::move(name); }
  // Opens the editor over an editable cell; false when the cell is not
  // editable or editing is not allowed now.
  bool BeginEdit(int row, int column);
  void CommitEdit();
  void CancelEdit();
  bool Editing() const { return editRow_ >= 0; }
  int EditRow() const { return editRow_; }
  int EditColumn() const { return editColumn_; }

 signals:
  void editCommitted(int row, int column, const QString& text);

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // The mouse and the keyboard move the focused cell but never select: a
  // selection comes only from a cell's accessible action, and opens its editor.
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* event) const override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void hideEvent(QHideEvent* event) override;

 private:
  struct Record {
    int row;
    int column;
    std::optional<QColor> columnBackground;
    std::optional<QColor> cellBackground;
    std::optional<bool> editable;
  };
  Record& RecordFor(int row, int column);
  const Record* FindRecord(int row, int column) const;
  void UpdateCell(int row, int column);
  void PlaceEditor();
  void SelectionChanged(const QItemSelection& selected);
  QTableWidgetItem& ItemAt(int row, int column);

  CHeaderCtrlCl* header_;
  QLineEdit* editor_;
  std::vector<Record> records_;                       // in the order first set
  std::unordered_map<long long, std::size_t> index_;  // (row, column) -> record
  std::unordered_map<int, std::size_t> firstOfColumn_;
  QColor listBackground_{255, 255, 255};
  QColor cellText_{0, 0, 0};
  QFont cellFont_;
  int rowHeight_ = 0;
  std::function<bool()> editGate_;
  std::function<QString(int, int)> editorName_;
  int editRow_ = -1;
  int editColumn_ = -1;
};

}  // namespace nrflash
