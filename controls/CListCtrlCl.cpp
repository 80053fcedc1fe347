// SPDX-License-Identifier: MIT
#include "controls/CListCtrlCl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTabWidget>

namespace nrflash {
namespace {

// Shows a table whose cell backgrounds come from attribute records, and edits one cell at a time
// in a single shared line editor. The setters store colours and edit marks in records_, and
// CellPainter asks CellBackground for the result while painting. A double click, F2, Enter or an
// accessible selection leads to BeginEdit, which checks the gate and the edit mark before placing
// the editor. CommitEdit writes the text back and emits editCommitted, while CancelEdit drops it.
// editRow_ and editColumn_ hold the open cell, and a row of -1 means that no edit is running.
long long Key(int row, int column) { return static_cast<long long>(row) << 32 | static_cast<unsigned>(column); }

// Paints a cell: its background, then its text centred; never a selection.
// The focused cell of a table that has the keyboard focus gets a dotted
// frame, so a keyboard user sees which cell F2 opens.
class CellPainter : public QStyledItemDelegate {
 public:
  // The list is also the delegate's QObject parent, so it deletes the delegate and list_ refers to
  // the owner.
  explicit CellPainter(CListCtrlCl& list) : QStyledItemDelegate(&list), list_(list) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The view uses one painter for many cells, so font, pen and brush must be restored for the
    // next one.
    painter->save();
    painter->fillRect(option.rect, list_.CellBackground(index.row(), index.column()));
    painter->setFont(list_.CellFont());
    painter->setPen(index.data(Qt::ForegroundRole).value<QColor>());
    painter->drawText(option.rect, Qt::AlignCenter, index.data(Qt::DisplayRole).toString());
    if (option.state & QStyle::State_HasFocus) {
      QPen pen(QColor(0, 0, 0));
      pen.setStyle(Qt::DotLine);
      painter->setPen(pen);
      painter->setBrush(Qt::NoBrush);
      // drawRect with a thin pen reaches one pixel beyond the rectangle's width and height, hence
      // -2. In an 80 by 20 cell the frame covers pixels 1 to 78 and 1 to 18, one pixel inside
      // every edge.
      painter->drawRect(option.rect.adjusted(1, 1, -2, -2));
    }
    painter->restore();
  }

 private:
  CListCtrlCl& list_;
};

}  // namespace

// Red is in the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255.
QColor FromColorRef(std::uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

CListCtrlCl::CListCtrlCl(QWidget* parent) : QTableWidget(parent), header_(new CHeaderCtrlCl(this)) {
  setHorizontalHeader(header_);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Only a cell's accessible action selects (see selectionCommand), and the
  // selection never lasts: it opens the editor.
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected) { SelectionChanged(selected); });
  // Turns off Qt's own delegate editors, so a cell opens only through BeginEdit with its gate and
  // edit mark.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setFocusPolicy(Qt::StrongFocus);  // Tab reaches it; a click beside the editor ends the edit
  setTabKeyNavigation(false);       // the arrows move between cells, Tab leaves
  setWordWrap(false);
  setItemDelegate(new CellPainter(*this));
  cellFont_ = QFont(QStringLiteral("SimSun"));
  cellFont_.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("WenQuanYi Micro Hei")});
  SetCellFont(12);

  editor_ = new QLineEdit(viewport());
  editor_->setMaxLength(4);
  // The pattern accepts zero digits too, so an emptied editor counts as valid input.
  editor_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), editor_));
  editor_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  editor_->hide();
  // Enter, Escape and the loss of focus reach eventFilter only through this.
  editor_->installEventFilter(this);
}

// ---- layout ----------------------------------------------------------------

void CListCtrlCl::InsertColumn(int column, const QString& header, int width) {
  insertColumn(column);
  auto* item = new QTableWidgetItem(header);
  item->setTextAlignment(Qt::AlignCenter);
  setHorizontalHeaderItem(column, item);
  setColumnWidth(column, width);
  header_->ApplyFixedColumns();
}

void CListCtrlCl::InsertItem(int row, const QString& text) {
  insertRow(row);
  // setRowHeight in SetRowHeight covers the rows existing then; a row inserted later gets the
  // stored height here.
  if (rowHeight_ > 0) setRowHeight(row, rowHeight_);
  SetItemText(row, 0, text);
}

// Cells get an item only when first needed, and the table owns it after setItem. The stored text
// colour is applied here because SetCellTextColour reaches only items that already exist.
QTableWidgetItem& CListCtrlCl::ItemAt(int row, int column) {
  QTableWidgetItem* it = item(row, column);
  if (it == nullptr) {
    it = new QTableWidgetItem();
    it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);  // selectable: a cell's accessible action selects it
    it->setForeground(cellText_);
    setItem(row, column, it);
  }
  return *it;
}

void CListCtrlCl::SetItemText(int row, int column, const QString& text) {
  // Positions outside the table are ignored silently, so the text for column 0 of a new row is
  // dropped while there are no columns.
  if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return;
  QTableWidgetItem& it = ItemAt(row, column);
  // Writing equal text would still raise the table's change notifications and repaint the cell.
  if (it.text() != text) it.setText(text);
}

QString CListCtrlCl::ItemText(int row, int column) const {
  const QTableWidgetItem* it = item(row, column);
  return it ? it->text() : QString();
}

void CListCtrlCl::SetRowHeight(int pixels) {
  rowHeight_ = pixels;
  // Zero or less is only remembered: existing rows keep their height and InsertItem leaves new
  // ones at the default.
  if (pixels <= 0) return;
  // The minimum has to drop first, or the header would hold rows at its old minimum. Taking the
  // smaller value never raises it.
  verticalHeader()->setMinimumSectionSize(std::min(pixels, verticalHeader()->minimumSectionSize()));
  verticalHeader()->setDefaultSectionSize(pixels);
  for (int r = 0; r < rowCount(); ++r) setRowHeight(r, pixels);
}

// ---- look ------------------------------------------------------------------

void CListCtrlCl::SetListBackground(const QColor& colour) {
  listBackground_ = colour;
  viewport()->update();
}

void CListCtrlCl::SetBelowRowsColour(const QColor& colour) {
  QPalette p = palette();
  p.setColor(QPalette::Base, colour);
  setPalette(p);
  viewport()->setAutoFillBackground(true);
}

void CListCtrlCl::SetCellFont(int height, int width) {
  cellFont_.setPixelSize(height);
  // A width of half the height is normal: height 12 and width 6 give a stretch of 100, width 8
  // gives 133. Without a width, any stretch matches. The height must not be 0 when a width is
  // given, as it is the divisor.
  cellFont_.setStretch(width > 0 ? width * 200 / height : QFont::AnyStretch);
  viewport()->update();
}

void CListCtrlCl::SetCellTextColour(const QColor& colour) {
  cellText_ = colour;
  for (int r = 0; r < rowCount(); ++r)
    for (int c = 0; c < columnCount(); ++c)
      if (QTableWidgetItem* it = item(r, c)) it->setForeground(colour);
}

// ---- attributes ------------------------------------------------------------

CListCtrlCl::Record& CListCtrlCl::RecordFor(int row, int column) {
  // Key puts the row in the upper 32 bits and the column in the lower: row 1, column 2 gives
  // 4294967298. The returned reference holds only until another record is added, since the vector
  // may move; the maps therefore store positions.
  if (auto it = index_.find(Key(row, column)); it != index_.end()) return records_[it->second];
  records_.push_back(Record{row, column, std::nullopt, std::nullopt, std::nullopt});
  index_.emplace(Key(row, column), records_.size() - 1);
  // emplace leaves an existing entry alone, so this stays the column's earliest record.
  // CellBackground reads the column colour from that record only, so set a column's colour before
  // any attribute of its cells.
  firstOfColumn_.emplace(column, records_.size() - 1);
  return records_.back();
}

const CListCtrlCl::Record* CListCtrlCl::FindRecord(int row, int column) const {
  const auto it = index_.find(Key(row, column));
  return it == index_.end() ? nullptr : &records_[it->second];
}

void CListCtrlCl::UpdateCell(int row, int column) {
  // A column record has no single cell to repaint, so the whole viewport is updated.
  if (row < 0) {
    viewport()->update();
    return;
  }
  if (QTableWidgetItem* it = item(row, column)) viewport()->update(visualItemRect(it));
}

void CListCtrlCl::SetColumnColour(int column, const QColor& colour) {
  RecordFor(-1, column).columnBackground = colour;
  UpdateCell(-1, column);
}

void CListCtrlCl::SetCellColour(int row, int column, const QColor& colour) {
  Record& r = RecordFor(row, column);
  // An unchanged colour ends here without a repaint, which keeps repeated calls cheap.
  if (r.cellBackground == colour) return;
  r.cellBackground = colour;
  UpdateCell(row, column);
}

// Row -1 marks the whole column, which CellEditable consults when the cell has no mark of its own.
void CListCtrlCl::SetCellEditable(int row, int column) { RecordFor(row, column).editable = true; }

void CListCtrlCl::SetCellDescription(int row, int column, const QString& description) {
  QTableWidgetItem& it = ItemAt(row, column);
  if (it.data(Qt::AccessibleDescriptionRole).toString() == description) return;
  // An empty description is stored as an invalid QVariant, which clears the role instead of
  // leaving an empty string in it.
  it.setData(Qt::AccessibleDescriptionRole, description.isEmpty() ? QVariant() : QVariant(description));
}

QColor CListCtrlCl::CellBackground(int row, int column) const {
  // Later layers overwrite earlier ones: list background, column colour, then the cell's own
  // colour. An unset optional leaves the layer below visible.
  QColor colour = listBackground_;
  if (const auto first = firstOfColumn_.find(column); first != firstOfColumn_.end()) {
    if (const auto& c = records_[first->second].columnBackground) colour = *c;
  }
  if (const Record* r = FindRecord(row, column); r && r->cellBackground) colour = *r->cellBackground;
  return colour;
}

bool CListCtrlCl::CellEditable(int row, int column) const {
  // A record made only for a colour has no edit mark, so it must fall through to the column's
  // record instead of counting as not editable.
  if (const Record* r = FindRecord(row, column); r && r->editable) return *r->editable;
  const Record* whole = FindRecord(-1, column);
  return whole != nullptr && whole->editable.value_or(false);
}

// ---- editing ---------------------------------------------------------------

void CListCtrlCl::mouseDoubleClickEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  if (!index.isValid()) return;
  BeginEdit(index.row(), index.column());
}

void CListCtrlCl::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const QModelIndex current = currentIndex();
  // When BeginEdit refuses, the key goes on to the table's normal handling.
  if ((key == Qt::Key_F2 || key == Qt::Key_Return || key == Qt::Key_Enter) && current.isValid() &&
      BeginEdit(current.row(), current.column())) {
    event->accept();
    return;
  }
  QTableWidget::keyPressEvent(event);
}

QItemSelectionModel::SelectionFlags CListCtrlCl::selectionCommand(const QModelIndex&, const QEvent*) const {
  return QItemSelectionModel::NoUpdate;
}

void CListCtrlCl::SelectionChanged(const QItemSelection& selected) {
  // clearSelection below raises this signal again with nothing newly selected; this return ends
  // that second call.
  if (selected.indexes().isEmpty()) return;
  const QModelIndex index = selected.indexes().first();
  // Clearing first keeps the cell from showing as selected and lets the same cell be selected
  // again later.
  selectionModel()->clearSelection();
  BeginEdit(index.row(), index.column());
}

// The editor is laid over the cell from the nearest plain widget around the
// table: Qt's accessibles of a table, a stack of pages and a tab widget list
// only their cells or pages, so an editor inside them would be out of reach
// of assistive tools.
void CListCtrlCl::PlaceEditor() {
  QWidget* home = parentWidget();
  while (home && (qobject_cast<QStackedWidget*>(home) || qobject_cast<QTabWidget*>(home) ||
                  qobject_cast<QAbstractScrollArea*>(home)))
    home = home->parentWidget();
  if (!home) home = viewport();
  // setParent hides a widget, which is why BeginEdit calls show() only after placing the editor.
  if (editor_->parentWidget() != home) editor_->setParent(home);
  QRect cell = visualRect(model()->index(editRow_, editColumn_));
  // visualRect is in viewport coordinates, while the editor's geometry is relative to its parent,
  // so the corner is mapped across.
  cell.moveTopLeft(viewport()->mapTo(home, cell.topLeft()));
  editor_->setGeometry(cell);
  editor_->raise();
}
bool CListCtrlCl::BeginEdit(int row, int column) {
  // Both refusals come before any change, so a rejected request leaves an edit already open as it
  // was.
  if (editGate_ && !editGate_()) return false;
  if (!CellEditable(row, column)) return false;
  // Must run before editRow_ and editColumn_ are overwritten, or the old text would go into the
  // new cell.
  if (Editing()) CommitEdit();
  editRow_ = row;
  editColumn_ = column;
  PlaceEditor();
  editor_->setAccessibleName(editorName_ ? editorName_(row, column) : model()->headerData(column, Qt::Horizontal).toString());
  editor_->setText(ItemText(row, column).trimmed());
  editor_->show();
  editor_->setFocus(Qt::MouseFocusReason);
  editor_->setCursorPosition(static_cast<int>(editor_->text().size()));
  return true;
}

void CListCtrlCl::CommitEdit() {
  if (!Editing()) return;
  const int row = editRow_, column = editColumn_;
  const QString text = editor_->text();
  editRow_ = editColumn_ = -1;  // before hiding: the focus change must not commit again
  editor_->hide();
  // The cell is updated before the signal, so a handler calling ItemText reads the new text.
  SetItemText(row, column, text);
  emit editCommitted(row, column, text);
}

void CListCtrlCl::CancelEdit() {
  // Cleared before hiding: the focus loss caused by hide() calls CommitEdit, which then finds no
  // edit and discards the text.
  editRow_ = editColumn_ = -1;
  editor_->hide();
}

bool CListCtrlCl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editor_) {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        CommitEdit();
        return true;  // Enter never reaches a button of the window
      }
      if (key == Qt::Key_Escape) {
        CancelEdit();
        return true;
      }
    } else if (event->type() == QEvent::FocusOut) {
      // Not consumed, so the line edit still handles its own loss of focus. After a commit or
      // cancel this call does nothing.
      CommitEdit();
    }
  }
  return QTableWidget::eventFilter(watched, event);
}

void CListCtrlCl::hideEvent(QHideEvent* event) {
  CommitEdit();  // the editor lives beside the table and would outlast it
  QTableWidget::hideEvent(event);
}

void CListCtrlCl::scrollContentsBy(int dx, int dy) {
  QTableWidget::scrollContentsBy(dx, dy);
  // The editor may be a child of a widget outside the viewport and then does not move with it, so
  // it is placed again once the cells have their new positions.
  if (Editing()) PlaceEditor();
}

}  // namespace nrflash
