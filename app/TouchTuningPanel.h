// SPDX-License-Identifier: MIT
// The "曲线" page of touch mode: the live graph of the selected channels with
// its pause, zoom and CSV buttons, the session recording button, and beside
// it every channel's signal, noise, SNR, current and suggested threshold
// with the button that writes the suggestions to the board.
//
// It keeps the session's history (TouchHistory, 10 minutes) and signal and
// noise figures (TouchTuning), fed one sample per poll by Sample(). The
// graph and the figures are redrawn only while the page is shown, at most
// five times a second.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>

#include "controls/TouchGraph.h"
#include "touch/TouchHistory.h"
#include "touch/TouchTuning.h"

namespace nrflash {

// Columns of the figures table.
enum class TuningColumn { Channel = 0, Signal, Noise, Snr, Threshold, Suggested };

class TouchTuningPanel : public QWidget {
  Q_OBJECT

 public:
  explicit TouchTuningPanel(QWidget* parent = nullptr);

  // One poll's values at `seconds` since the session began.
  void Sample(const TouchState& state, double seconds);
  // A new session: history and figures start afresh; the selection stays.
  void Reset();

  // Every channel's suggested threshold that differs from its current one.
  std::vector<std::pair<int, std::int32_t>> Suggestions() const;
  void SetApplyEnabled(bool enabled) { applyEnabled_ = enabled; UpdateApply(); }
  void SetStatus(const QString& text) { status_->setText(text); }
  void SetRecording(bool recording);
  void SetReplaying(bool replaying);

  const TouchHistory& History() const { return history_; }
  const TouchTuning& Tuning() const { return tuning_; }
  TouchGraph& Graph() { return *graph_; }
  QTableWidget& TuningTable() { return *table_; }
  QPushButton& PauseButton() { return *pause_; }
  QPushButton& ShowAllButton() { return *showAll_; }
  QPushButton& CsvButton() { return *csv_; }
  QPushButton& RecordButton() { return *record_; }
  QPushButton& ApplyButton() { return *apply_; }
  QLabel& StatusLabel() { return *status_; }

 signals:
  void applySuggestedClicked();
  void recordClicked();
  void exportCsvClicked();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void UpdateFigures();
  void UpdateApply();
  void SyncChecks();

  TouchHistory history_;
  TouchTuning tuning_;
  TouchGraph* graph_;
  QTableWidget* table_;
  QPushButton* pause_;
  QPushButton* showAll_;
  QPushButton* csv_;
  QPushButton* record_;
  QPushButton* apply_;
  QLabel* status_;
  QTimer redraw_;
  bool applyEnabled_ = false;
  bool replaying_ = false;
};

}  // namespace nrflash
