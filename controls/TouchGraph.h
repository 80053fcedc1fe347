// The live graph of touch mode: the difference (base - current) of the
// selected channels over time, each channel's threshold as a dashed line of
// its colour, and the intervals in which it was touched shaded under its
// curve. Data comes from a TouchHistory; Refresh() shows what it holds now.
//
// Following (the default), the time axis shows the last Span() seconds and
// moves with every new sample. Paused, it stays where it is while the
// history fills on. The mouse wheel zooms the time axis around the pointer
// (Ctrl+wheel or the +/- keys too), dragging or the arrow keys pan it; a pan
// pauses. Series hold only the visible stretch, so drawing costs the same
// whatever the history holds.
#pragma once

#include <QChartView>
#include <QLineSeries>
#include <QAreaSeries>
#include <QValueAxis>
#include <array>
#include <set>

#include "touch/TouchHistory.h"

namespace nrflash {

class TouchGraph : public QChartView {
  Q_OBJECT

 public:
  explicit TouchGraph(QWidget* parent = nullptr);

  void SetHistory(const TouchHistory* history) { history_ = history; }

  void SetChannelSelected(int tp, bool selected);
  void ToggleChannel(int tp) { SetChannelSelected(tp, !ChannelSelected(tp)); }
  bool ChannelSelected(int tp) const { return selected_.count(tp) != 0; }
  std::vector<int> SelectedChannels() const { return {selected_.begin(), selected_.end()}; }
  void ClearChannels();

  void SetPaused(bool paused);
  bool Paused() const { return paused_; }
  // Seconds shown on the time axis.
  double Span() const { return span_; }
  void SetSpan(double seconds);
  // Zooms the time axis by `factor` (below 1: closer) around `at` seconds.
  void Zoom(double factor, double at);
  // Moves the time axis by `seconds` (negative: back); pauses.
  void Pan(double seconds);
  // Back to following the newest samples.
  void Follow();
  // The whole history on the axis; pauses.
  void ShowAll();
  double ViewStart() const { return viewEnd_ - span_; }
  double ViewEnd() const { return viewEnd_; }

  // Shows the history as it is now; call after every new sample.
  void Refresh();

  // The series of a selected channel (none: not selected).
  QLineSeries* DifferenceSeries(int tp) const;
  QLineSeries* ThresholdSeries(int tp) const;
  QAreaSeries* TouchedSeries(int tp) const;
  QValueAxis& TimeAxis() const { return *timeAxis_; }
  QValueAxis& ValueAxis() const { return *valueAxis_; }
  static QColor ChannelColour(int tp);

 signals:
  void selectionChanged();
  void pausedChanged(bool paused);

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct Channel {
    QLineSeries* difference = nullptr;
    QLineSeries* threshold = nullptr;
    QLineSeries* touchedUpper = nullptr;
    QLineSeries* touchedLower = nullptr;  // the zero line
    QAreaSeries* touched = nullptr;
  };
  void AddSeries(int tp);
  void RemoveSeries(int tp);
  double SecondsAt(const QPointF& widgetPos) const;

  const TouchHistory* history_ = nullptr;
  std::set<int> selected_;
  std::array<Channel, kTouchChannels> channels_{};
  QValueAxis* timeAxis_;
  QValueAxis* valueAxis_;
  bool paused_ = false;
  double span_ = 30;
  double viewEnd_ = 30;
  std::optional<QPoint> dragFrom_;
};

}  // namespace nrflash
