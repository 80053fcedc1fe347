#include "controls/TouchGraph.h"

#include <QChart>
#include <QMouseEvent>
#include <QPen>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace nrflash {
namespace {

constexpr double kMinSpan = 2;       // seconds
constexpr double kMaxSpan = 3600;
constexpr double kDefaultSpan = 30;

// A tick interval of 1, 2 or 5 times a power of ten, about a sixth of `span`.
double NiceStep(double span) {
  const double raw = span / 6;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0})
    if (raw <= m * power) return m * power;
  return 10 * power;
}

}  // namespace

QColor TouchGraph::ChannelColour(int tp) {
  // 24 hues apart by the golden angle, so neighbours differ clearly.
  const int hue = static_cast<int>(std::fmod(tp * 137.508, 360.0));
  return QColor::fromHsv(hue, 220, tp % 2 ? 170 : 215);
}

TouchGraph::TouchGraph(QWidget* parent) : QChartView(parent) {
  // The view's own chart (setChart would leave the first one to leak).
  QChart* c = chart();
  c->setMargins(QMargins(4, 4, 4, 4));
  // The figures table beside the graph names the channels in their colours.
  c->legend()->hide();
  c->setAnimationOptions(QChart::NoAnimation);
  timeAxis_ = new QValueAxis(c);
  timeAxis_->setTitleText(tr("时间 (秒)"));
  timeAxis_->setLabelFormat(QStringLiteral("%g"));
  timeAxis_->setTickType(QValueAxis::TicksDynamic);
  timeAxis_->setTickAnchor(0);
  valueAxis_ = new QValueAxis(c);
  valueAxis_->setTitleText(tr("差值"));
  valueAxis_->setLabelFormat(QStringLiteral("%.0f"));
  c->addAxis(timeAxis_, Qt::AlignBottom);
  c->addAxis(valueAxis_, Qt::AlignLeft);
  timeAxis_->setRange(0, kDefaultSpan);
  valueAxis_->setRange(-20, 200);
  setRenderHint(QPainter::Antialiasing, false);
  setFocusPolicy(Qt::StrongFocus);
  span_ = kDefaultSpan;
  viewEnd_ = kDefaultSpan;
}

void TouchGraph::AddSeries(int tp) {
  Channel& ch = channels_[static_cast<std::size_t>(tp)];
  const QColor colour = ChannelColour(tp);
  const QString name = QStringLiteral("TP%1").arg(tp);

  ch.touchedUpper = new QLineSeries(this);
  ch.touchedLower = new QLineSeries(this);
  ch.touched = new QAreaSeries(ch.touchedUpper, ch.touchedLower);
  ch.touched->setName(name + tr(" 触摸"));
  QColor shade = colour;
  shade.setAlpha(60);
  ch.touched->setBrush(shade);
  ch.touched->setPen(Qt::NoPen);

  ch.difference = new QLineSeries();
  ch.difference->setName(name);
  // Thin cosmetic pens draw without the path stroker: 24 curves ten times a
  // second stay cheap.
  QPen line(colour, 1);
  line.setCosmetic(true);
  ch.difference->setPen(line);

  ch.threshold = new QLineSeries();
  ch.threshold->setName(name + tr(" 门限"));
  QPen dashed(colour, 1);
  dashed.setCosmetic(true);
  dashed.setStyle(Qt::DashLine);
  ch.threshold->setPen(dashed);

  for (QAbstractSeries* s : {static_cast<QAbstractSeries*>(ch.touched), static_cast<QAbstractSeries*>(ch.difference),
                             static_cast<QAbstractSeries*>(ch.threshold)}) {
    chart()->addSeries(s);
    s->attachAxis(timeAxis_);
    s->attachAxis(valueAxis_);
  }
}

void TouchGraph::RemoveSeries(int tp) {
  Channel& ch = channels_[static_cast<std::size_t>(tp)];
  for (QAbstractSeries* s : {static_cast<QAbstractSeries*>(ch.touched), static_cast<QAbstractSeries*>(ch.difference),
                             static_cast<QAbstractSeries*>(ch.threshold)}) {
    if (!s) continue;
    chart()->removeSeries(s);
    delete s;
  }
  delete ch.touchedUpper;
  delete ch.touchedLower;
  ch = Channel{};
}

void TouchGraph::SetChannelSelected(int tp, bool selected) {
  if (tp < 0 || tp >= kTouchChannels || selected == ChannelSelected(tp)) return;
  if (selected) {
    selected_.insert(tp);
    AddSeries(tp);
  } else {
    selected_.erase(tp);
    RemoveSeries(tp);
  }
  Refresh();
  emit selectionChanged();
}

void TouchGraph::ClearChannels() {
  if (selected_.empty()) return;
  for (int tp : selected_) RemoveSeries(tp);
  selected_.clear();
  Refresh();
  emit selectionChanged();
}

void TouchGraph::SetPaused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  if (!paused) Refresh();
  emit pausedChanged(paused_);
}

void TouchGraph::SetSpan(double seconds) {
  span_ = std::clamp(seconds, kMinSpan, kMaxSpan);
  Refresh();
}

void TouchGraph::Zoom(double factor, double at) {
  const double newSpan = std::clamp(span_ * factor, kMinSpan, kMaxSpan);
  if (paused_) {
    // Keep the time under the pointer where it is.
    const double start = ViewStart();
    const double frac = span_ > 0 ? std::clamp((at - start) / span_, 0.0, 1.0) : 1.0;
    viewEnd_ = at + (1.0 - frac) * newSpan;
  }
  span_ = newSpan;
  Refresh();
}

void TouchGraph::Pan(double seconds) {
  SetPaused(true);
  viewEnd_ += seconds;
  Refresh();
}

void TouchGraph::Follow() {
  SetPaused(false);
  Refresh();
}

void TouchGraph::ShowAll() {
  SetPaused(true);
  if (history_ && !history_->Empty()) {
    const double first = history_->At(0).seconds, last = history_->Latest().seconds;
    span_ = std::clamp(last - first, kMinSpan, kMaxSpan);
    viewEnd_ = first + span_;
  }
  Refresh();
}

void TouchGraph::Refresh() {
  // Following, the axis moves on in steps of a tenth of the span, so its
  // labels (and with them every curve's geometry) change every few seconds,
  // not at every poll.
  if (!paused_ && history_ && !history_->Empty()) {
    const double latest = history_->Latest().seconds;
    if (latest > viewEnd_ || latest < viewEnd_ - span_) viewEnd_ = std::max(latest + span_ / 10, span_);
  }
  const double start = viewEnd_ - span_, end = viewEnd_;
  timeAxis_->setRange(start, end);
  if (timeAxis_->tickInterval() != NiceStep(span_)) timeAxis_->setTickInterval(NiceStep(span_));
  if (!history_) return;

  // One sample either side of the view, so lines run to its edges.
  std::size_t from = history_->LowerBound(start);
  if (from > 0) --from;
  std::size_t to = std::min(history_->LowerBound(end) + 1, history_->Size());

  // More samples than half the plot's pixels are thinned to the lowest and
  // highest of each stretch, which keeps every peak and bounds the cost of
  // a redraw whatever the span (the whole 10 minutes too).
  const std::size_t maxPoints = static_cast<std::size_t>(std::max(120.0, chart()->plotArea().width() / 2));
  const std::size_t step = to - from > maxPoints ? (2 * (to - from) + maxPoints - 1) / maxPoints : 1;

  double lo = 0, hi = 0;
  bool any = false;
  QList<QPointF> diff, upper, thr;
  for (int tp : selected_) {
    const auto k = static_cast<std::size_t>(tp);
    diff.clear();
    upper.clear();
    thr.clear();
    std::optional<std::int32_t> lastThreshold;
    bool wasTouched = false, anyTouched = false;
    std::optional<QPointF> low, high;  // of the stretch being thinned
    std::size_t inStretch = 0;
    auto flush = [&] {
      if (!low) return;
      if (low->x() <= high->x()) {
        diff.append(*low);
        if (*high != *low) diff.append(*high);
      } else {
        diff.append(*high);
        diff.append(*low);
      }
      low.reset();
      high.reset();
      inStretch = 0;
    };
    for (std::size_t i = from; i < to; ++i) {
      const TouchHistorySample& s = history_->At(i);
      if (!s.Active(tp)) continue;
      const double t = s.seconds;
      const std::int32_t d = s.difference[k];
      if (step == 1) {
        diff.append(QPointF(t, d));
      } else {
        if (!low || d < low->y()) low = QPointF(t, d);
        if (!high || d > high->y()) high = QPointF(t, d);
        if (++inStretch == step) flush();
      }
      // The shade rises and falls straight up and down at a touch's edges.
      const bool touched = s.Touched(tp);
      anyTouched = anyTouched || touched;
      if (touched != wasTouched) upper.append(QPointF(t, wasTouched && !upper.isEmpty() ? upper.back().y() : 0.0));
      upper.append(QPointF(t, touched ? d : 0));
      wasTouched = touched;
      // The threshold as steps: a point where it changes, and at the end.
      const std::int32_t th = s.threshold[k];
      if (lastThreshold != th) {
        if (lastThreshold) thr.append(QPointF(t, *lastThreshold));
        thr.append(QPointF(lastThreshold ? t : start, th));
        lastThreshold = th;
      }
      const double lower = std::min(d, th), higher = std::max(d, th);
      lo = any ? std::min(lo, lower) : lower;
      hi = any ? std::max(hi, higher) : higher;
      any = true;
    }
    flush();
    // The threshold runs across the whole axis; it is redrawn only when it
    // changed or the axis moved.
    if (lastThreshold) thr.append(QPointF(end, *lastThreshold));
    const Channel& ch = channels_[k];
    ch.difference->replace(diff);
    if (ch.threshold->points() != thr) ch.threshold->replace(thr);
    // A channel not touched in view has no shade to draw; the lower edge
    // is the zero line from the last point back to the first.
    if (!anyTouched) {
      if (ch.touchedUpper->count() != 0) {
        ch.touchedUpper->clear();
        ch.touchedLower->clear();
      }
    } else {
      ch.touchedUpper->replace(upper);
      ch.touchedLower->replace(QList<QPointF>{QPointF(upper.front().x(), 0), QPointF(upper.back().x(), 0)});
    }
  }
  if (any) {
    // The value axis changes only when the curves leave it or fill less
    // than half of it, so it does not jump (and redraw everything) each poll.
    const double margin = std::max(5.0, (hi - lo) * 0.08);
    const double want = hi - std::min(lo, 0.0) + 2 * margin;
    const double have = valueAxis_->max() - valueAxis_->min();
    if (hi > valueAxis_->max() || std::min(lo, 0.0) < valueAxis_->min() || want < have / 2) {
      valueAxis_->setRange(std::min(lo, 0.0) - margin, hi + margin);
      valueAxis_->applyNiceNumbers();
    }
  }
}

QLineSeries* TouchGraph::DifferenceSeries(int tp) const {
  return tp >= 0 && tp < kTouchChannels ? channels_[static_cast<std::size_t>(tp)].difference : nullptr;
}
QLineSeries* TouchGraph::ThresholdSeries(int tp) const {
  return tp >= 0 && tp < kTouchChannels ? channels_[static_cast<std::size_t>(tp)].threshold : nullptr;
}
QAreaSeries* TouchGraph::TouchedSeries(int tp) const {
  return tp >= 0 && tp < kTouchChannels ? channels_[static_cast<std::size_t>(tp)].touched : nullptr;
}

double TouchGraph::SecondsAt(const QPointF& widgetPos) const {
  const QPointF scenePos = mapToScene(widgetPos.toPoint());
  return chart()->mapToValue(chart()->mapFromScene(scenePos)).x();
}

void TouchGraph::wheelEvent(QWheelEvent* event) {
  const int steps = event->angleDelta().y() / 120;
  if (steps == 0) {
    event->ignore();
    return;
  }
  Zoom(std::pow(0.8, steps), SecondsAt(event->position()));
  event->accept();
}

void TouchGraph::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    dragFrom_ = event->pos();
    event->accept();
    return;
  }
  QChartView::mousePressEvent(event);
}

void TouchGraph::mouseMoveEvent(QMouseEvent* event) {
  if (dragFrom_ && (event->buttons() & Qt::LeftButton)) {
    const double dx = SecondsAt(event->pos()) - SecondsAt(*dragFrom_);
    dragFrom_ = event->pos();
    if (dx != 0) Pan(-dx);
    event->accept();
    return;
  }
  QChartView::mouseMoveEvent(event);
}

void TouchGraph::mouseReleaseEvent(QMouseEvent* event) {
  dragFrom_.reset();
  QChartView::mouseReleaseEvent(event);
}

void TouchGraph::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
      Pan(-span_ / 10);
      break;
    case Qt::Key_Right:
      Pan(span_ / 10);
      break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      Zoom(0.8, viewEnd_ - span_ / 2);
      break;
    case Qt::Key_Minus:
      Zoom(1.25, viewEnd_ - span_ / 2);
      break;
    default:
      QChartView::keyPressEvent(event);
      return;
  }
  event->accept();
}

}  // namespace nrflash
