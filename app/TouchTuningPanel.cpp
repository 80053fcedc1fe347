// SPDX-License-Identifier: MIT
#include "app/TouchTuningPanel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QVBoxLayout>

namespace nrflash {
namespace {

// Builds the tuning page around two stores, a sample history that the graph draws and per-channel
// signal and noise figures that fill the table. Polls enter through Sample, which feeds both at
// once but leaves the drawing to a single-shot timer; showEvent catches up on what came in while
// the page was hidden. The graph owns the channel selection: the check boxes write into it and
// SyncChecks copies it back, with the table's signals blocked so that the copy is not taken for a
// click.
QPushButton* ToolButton(const QString& text, const QString& accessible, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  // In a dialog Qt makes push buttons auto-default, and the Enter key could then press one of
  // these.
  b->setAutoDefault(false);
  b->setAccessibleName(accessible);
  return b;
}

const QColor kLowSnrColour(255, 190, 190);

}  // namespace

TouchTuningPanel::TouchTuningPanel(QWidget* parent) : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(2, 2, 2, 2);
  outer->setSpacing(2);

  auto* tools = new QHBoxLayout();
  tools->setSpacing(4);
  pause_ = ToolButton(tr("暂停"), tr("暂停曲线"), this);
  showAll_ = ToolButton(tr("全部"), tr("显示全部历史"), this);
  csv_ = ToolButton(tr("导出CSV"), tr("导出曲线数据为CSV"), this);
  record_ = ToolButton(tr("录制"), tr("录制会话"), this);
  for (QPushButton* b : {pause_, showAll_, csv_, record_}) tools->addWidget(b);
  auto* hint = new QLabel(tr("单击通道表的通道可添加或移除曲线；滚轮缩放，拖动平移"), this);
  hint->setWordWrap(true);
  hint->setAccessibleName(tr("曲线操作提示"));
  tools->addWidget(hint, 1);
  outer->addLayout(tools);

  auto* body = new QHBoxLayout();
  body->setSpacing(4);
  graph_ = new TouchGraph(this);
  // The graph gets a pointer to the panel's own history, so new samples need only a Refresh() to
  // be seen.
  graph_->SetHistory(&history_);
  graph_->setAccessibleName(tr("触摸曲线"));
  graph_->setMinimumWidth(200);
  body->addWidget(graph_, 1);

  auto* side = new QVBoxLayout();
  side->setSpacing(2);
  auto* tableLabel = new QLabel(tr("信噪比与建议门限"), this);
  side->addWidget(tableLabel);
  table_ = new QTableWidget(0, 6, this);
  table_->setHorizontalHeaderLabels({tr("通道"), tr("信号"), tr("噪声"),
                                     tr("信噪比"), tr("门限值"), tr("建议")});
  table_->verticalHeader()->hide();
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setAccessibleName(tr("信噪比与建议门限"));
  // Widths fixed once from the font: sizing to contents would measure every
  // cell again at every poll.
  table_->horizontalHeader()->setMinimumSectionSize(20);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  const QFontMetrics fm(table_->font());
  const QFontMetrics hm(table_->horizontalHeader()->font());
  const QString widest[] = {QStringLiteral("TP23"), QStringLiteral("9999"), QStringLiteral("999"),
                            QStringLiteral("99.9"), QStringLiteral("9999"), QStringLiteral("9999")};
  for (int c = 0; c < table_->columnCount(); ++c) {
    // A column fits the wider of its sample figure and its translated header, so a longer header
    // in another language is not cut off.
    const int text = std::max(fm.horizontalAdvance(widest[c]), hm.horizontalAdvance(table_->horizontalHeaderItem(c)->text()));
    table_->setColumnWidth(c, text + (c == 0 ? 34 : 10));  // the channel's check box
  }
  table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Needs the final column widths, which length() adds up. Room for the vertical scroll bar is
  // counted in from the start, so the side table keeps its width when rows are added.
  table_->setFixedWidth(table_->horizontalHeader()->length() + table_->verticalScrollBar()->sizeHint().width() +
                        2 * table_->frameWidth());
  tableLabel->setBuddy(table_);
  side->addWidget(table_, 1);
  apply_ = ToolButton(tr("应用建议门限"), tr("应用建议门限"), this);
  side->addWidget(apply_);
  status_ = new QLabel(this);
  status_->setWordWrap(true);
  status_->setAccessibleName(tr("门限写入状态"));
  side->addWidget(status_);
  body->addLayout(side);
  outer->addLayout(body, 1);

  connect(pause_, &QPushButton::clicked, this, [this] {
    if (graph_->Paused()) {
      graph_->Follow();
    } else {
      graph_->SetPaused(true);
    }
  });
  // The caption follows the graph's signal instead of the click, so it is right whatever paused or
  // resumed the graph.
  connect(graph_, &TouchGraph::pausedChanged, this,
          [this](bool paused) { pause_->setText(paused ? tr("继续") : tr("暂停")); });
  connect(showAll_, &QPushButton::clicked, graph_, &TouchGraph::ShowAll);
  connect(csv_, &QPushButton::clicked, this, &TouchTuningPanel::exportCsvClicked);
  connect(record_, &QPushButton::clicked, this, &TouchTuningPanel::recordClicked);
  connect(apply_, &QPushButton::clicked, this, &TouchTuningPanel::applySuggestedClicked);
  connect(graph_, &TouchGraph::selectionChanged, this, &TouchTuningPanel::SyncChecks);
  // The check box beside a channel's name shows and hides its curve.
  connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    // itemChanged comes for the figure cells too. The channel is read from the item's data,
    // because a row number need not be a TP number.
    if (item->column() != static_cast<int>(TuningColumn::Channel)) return;
    graph_->SetChannelSelected(item->data(Qt::UserRole).toInt(), item->checkState() == Qt::Checked);
  });
  // The first sample after a drawing starts the wait and later ones join it: samples at 0, 50, 100
  // and 150 ms share the drawing at 200 ms.
  redraw_.setSingleShot(true);
  redraw_.setInterval(200);
  connect(&redraw_, &QTimer::timeout, this, [this] {
    // The page may have been hidden since the timer was started; showEvent then does the drawing
    // later.
    if (!isVisible()) return;
    graph_->Refresh();
    UpdateFigures();
  });
  UpdateApply();
}

void TouchTuningPanel::Sample(const TouchState& state, double seconds) {
  history_.Add(SampleOf(state, seconds));
  tuning_.AddPoll(state);
  // Drawn at most five times a second: 24 curves at every poll would cost
  // more than the rest of touch mode together.
  if (isVisible() && !redraw_.isActive()) redraw_.start();
}

void TouchTuningPanel::Reset() {
  history_.Clear();
  tuning_.Reset();
  graph_->Refresh();
  UpdateFigures();
}

void TouchTuningPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  graph_->Refresh();
  UpdateFigures();
}

// Leaves out channels without a suggestion and those already at it: with a threshold of 120, a
// suggestion of 120 is skipped and one of 150 is listed. An empty list therefore means there is
// nothing to write.
std::vector<std::pair<int, std::int32_t>> TouchTuningPanel::Suggestions() const {
  std::vector<std::pair<int, std::int32_t>> out;
  for (const TouchChannelTuning& c : tuning_.Channels())
    if (const auto s = c.Suggested(); s && *s != c.threshold) out.push_back({c.tp, *s});
  return out;
}

void TouchTuningPanel::SetRecording(bool recording) {
  record_->setText(recording ? tr("停止录制") : tr("录制"));
}

// applyEnabled_ is left alone, so the apply button returns to the state set by SetApplyEnabled
// once the replay ends.
void TouchTuningPanel::SetReplaying(bool replaying) {
  replaying_ = replaying;
  record_->setEnabled(!replaying);
  UpdateApply();
}

// Has to be called after a change to either flag or to the figures, since the button does not
// follow them by itself.
void TouchTuningPanel::UpdateApply() { apply_->setEnabled(applyEnabled_ && !replaying_ && !Suggestions().empty()); }

void TouchTuningPanel::UpdateFigures() {
  const std::vector<TouchChannelTuning> channels = tuning_.Channels();
  // Filling a new row would otherwise reach the itemChanged handler as if clicked: its name cell
  // has no TP number or check state yet, which reads as channel 0 unchecked and would take TP0 off
  // the graph. The view still repaints, since it listens to the model, not to the table's own
  // signals.
  QSignalBlocker block(table_);
  table_->setRowCount(static_cast<int>(channels.size()));
  auto cell = [this](int row, TuningColumn column) {
    QTableWidgetItem* item = table_->item(row, static_cast<int>(column));
    if (!item) {
      // Made on first use and then kept, so later polls only change texts; setItem hands the item
      // to the table, which deletes it when its row goes.
      item = new QTableWidgetItem();
      item->setTextAlignment(Qt::AlignCenter);
      table_->setItem(row, static_cast<int>(column), item);
    }
    return item;
  };
  for (int row = 0; row < static_cast<int>(channels.size()); ++row) {
    const TouchChannelTuning& c = channels[static_cast<std::size_t>(row)];
    QTableWidgetItem* name = cell(row, TuningColumn::Channel);
    name->setText(QStringLiteral("TP%1").arg(c.tp));
    name->setData(Qt::UserRole, c.tp);
    name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    name->setCheckState(graph_->ChannelSelected(c.tp) ? Qt::Checked : Qt::Unchecked);
    name->setForeground(TouchGraph::ChannelColour(c.tp));
    cell(row, TuningColumn::Signal)->setText(c.HasSignal() ? QString::number(c.signal, 'f', 0) : QStringLiteral("-"));
    cell(row, TuningColumn::Noise)->setText(c.HasNoise() ? QString::number(c.noise) : QStringLiteral("-"));
    QTableWidgetItem* snr = cell(row, TuningColumn::Snr);
    const auto value = c.Snr();
    snr->setText(value ? QString::number(*value, 'f', 1) : QStringLiteral("-"));
    // Items are reused, so the empty brush is needed to remove the colour once the ratio has
    // recovered.
    snr->setBackground(c.LowSnr() ? QBrush(kLowSnrColour) : QBrush());
    snr->setToolTip(c.LowSnr() ? tr("信噪比低于5，按键不可靠") : QString());
    cell(row, TuningColumn::Threshold)->setText(QString::number(c.threshold));
    const auto suggested = c.Suggested();
    QTableWidgetItem* s = cell(row, TuningColumn::Suggested);
    s->setText(suggested ? QString::number(*suggested) : QStringLiteral("-"));
    s->setToolTip(suggested ? QString() : tr("尚未触摸，无建议"));
  }
  // New figures can bring the first suggestion or make the last one equal to its threshold.
  UpdateApply();
}

// Runs when the graph's selection changes. Without the blocker each setCheckState that alters a
// box would call SetChannelSelected from inside that notification.
void TouchTuningPanel::SyncChecks() {
  QSignalBlocker block(table_);
  for (int row = 0; row < table_->rowCount(); ++row)
    if (QTableWidgetItem* name = table_->item(row, static_cast<int>(TuningColumn::Channel)))
      name->setCheckState(graph_->ChannelSelected(name->data(Qt::UserRole).toInt()) ? Qt::Checked : Qt::Unchecked);
}

}  // namespace nrflash
