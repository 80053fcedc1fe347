// SPDX-License-Identifier: MIT
// The live graph of touch mode: the difference (base - current) of the
// selected channels over time, each channel's threshold as a dashed line of
// its colour, and the intervals in which it was touched shaded under its
// curve. Data comes from a TouchHistory; Refresh() shows what it holds now.
//
// Following (the default), the time axis shows the last Span() seconds and
// moves on in steps of a tenth of the span. Paused, it stays where it is
// while the history fills on. The mouse wheel zooms the time axis around the
// pointer (Ctrl+wheel or the +/- keys too), dragging or the arrow keys pan
// it; a pan pauses.
//
// Refresh() takes only the visible stretch of the history into each curve
// (thinned to about one point per two pixels), so a redraw costs the same
// whatever the history holds. The widget paints the curves itself: the
// frame, grid and labels are kept in a pixmap until an axis or the size
// changes, and each repaint draws just the curves, thresholds and shades.
// While the axes stay, a refresh repaints only the plot from the first
// point that changed on (following: a strip at the curves' ends).
#pragma once

#include <QBrush>
#include <QList>
#include <QPen>
#include <QPixmap>
#include <QPointF>
#include <QWidget>
#include <array>
#include <optional>
#include <set>

#include "touch/TouchHistory.h"

namespace nrflash {

// One axis' range and where its grid lines and labels go.
class GraphAxis {
 public:
  double min() const { return min_; }
  double max() const { return max_; }
  // The values that get a grid line and a label, lowest first.
  const QList<double>& Ticks() const { return ticks_; }

 private:
  friend class TouchGraph;
  double min_ = 0;
  double max_ = 1;
  QList<double> ticks_;
};

// What the graph draws for one selected channel, in seconds and difference.
struct TouchGraphCurve {
  QList<QPointF> difference;
  // The threshold as steps across the whole time axis.
  QList<QPointF> threshold;
  // The shade's upper edge: the difference while touched, 0 between
  // touches, straight up and down at a touch's edges; empty when the
  // channel was not touched in view. The lower edge is the zero line.
  QList<QPointF> touched;
};

class TouchGraph : public QWidget {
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

  // What is drawn for a selected channel (none: not selected).
  const TouchGraphCurve* Curve(int tp) const;
  // The channels whose curves are drawn, lowest first.
  std::vector<int> DrawnChannels() const;
  const GraphAxis& TimeAxis() const { return timeAxis_; }
  const GraphAxis& ValueAxis() const { return valueAxis_; }
  // The rectangle the curves are drawn in, in widget coordinates.
  QRectF PlotArea() const;
  // The widget position of `seconds` and `difference`.
  QPointF PositionOf(double seconds, double difference) const;
  static QColor ChannelColour(int tp);
  // The pens and brush a channel is drawn with.
  static QPen CurvePen(int tp);
  static QPen ThresholdPen(int tp);
  static QBrush TouchedBrush(int tp);

 signals:
  void selectionChanged();
  void pausedChanged(bool paused);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Takes samples [from, to) into `tp`'s curve; returns from which time
  // on it changed (none: it did not).
  std::optional<double> UpdateCurve(int tp, std::size_t from, std::size_t to, std::size_t step, double& lo, double& hi,
                                    bool& any);
  void SetValueRange(double lo, double hi);
  void SetTimeRange(double start, double end);
  double SecondsAt(double x) const;
  void PaintFrame(QPainter& p) const;

  const TouchHistory* history_ = nullptr;
  std::set<int> selected_;
  std::array<std::optional<TouchGraphCurve>, kTouchChannels> curves_{};
  std::array<TouchGraphCurve, kTouchChannels> previous_{};  // scratch for UpdateCurve
  GraphAxis timeAxis_;
  GraphAxis valueAxis_;
  bool paused_ = false;
  double span_ = 30;
  double viewEnd_ = 30;
  std::optional<QPoint> dragFrom_;
  // The frame, grid and labels as last painted; empty when they must be
  // painted again.
  QPixmap frame_;
};

}  // namespace nrflash
