// SPDX-License-Identifier: MIT
#include "controls/TouchGraph.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace nrflash {
namespace {

constexpr double kMinSpan = 2;  // seconds
constexpr double kMaxSpan = 3600;
constexpr double kDefaultSpan = 30;

// The layout, in pixels: the white card's distance from the widget's edge
// and its corner radius, the space inside it, the tick marks' length.
constexpr int kInset = 9;
constexpr double kCorner = 5;
constexpr int kMargin = 4;
constexpr int kTick = 5;
// Rows of a shade filled at once (see paintEvent).
constexpr double kBand = 64;
constexpr int kTitlePad = 4;  // between a title and the card's edge
constexpr int kTitleGap = 5;  // between a title and its axis' labels

const QColor kCardColour(0xff, 0xff, 0xff);
const QColor kAxisColour(0xd6, 0xd6, 0xd6);
const QColor kGridColour(0xe2, 0xe2, 0xe2);
const QColor kLabelColour(0x40, 0x40, 0x44);

// A tick interval of 1, 2 or 5 times a power of ten, about a sixth of `span`.
double NiceStep(double span) {
  const double raw = span / 6;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0})
    if (raw <= m * power) return m * power;
  return 10 * power;
}

// 1, 2 or 5 times a power of ten near `x`: at or above it (`ceiling`), or
// the nearest.
double NiceNumber(double x, bool ceiling) {
  const double z = std::pow(10.0, std::floor(std::log10(x)));
  const double q = x / z;
  double m = 10;
  if (ceiling) {
    m = q <= 1 ? 1 : q <= 2 ? 2 : q <= 5 ? 5 : 10;
  } else {
    m = q < 1.5 ? 1 : q < 3 ? 2 : q < 7 ? 5 : 10;
  }
  return m * z;
}

QString TimeLabel(double seconds) { return QString::asprintf("%g", std::abs(seconds) < 1e-9 ? 0.0 : seconds); }
QString ValueLabel(double value) { return QString::asprintf("%.0f", value == 0 ? 0.0 : value); }

QFont TitleFont(const QFont& font) {
  QFont f = font;
  f.setBold(true);
  return f;
}

}  // namespace

QColor TouchGraph::ChannelColour(int tp) {
  // 24 hues apart by the golden angle, so neighbours differ clearly.
  const int hue = static_cast<int>(std::fmod(tp * 137.508, 360.0));
  return QColor::fromHsv(hue, 220, tp % 2 ? 170 : 215);
}

QPen TouchGraph::CurvePen(int tp) {
  // Thin cosmetic pens draw without the path stroker: 24 curves ten times a
  // second stay cheap.
  QPen pen(ChannelColour(tp), 1);
  pen.setCosmetic(true);
  return pen;
}

QPen TouchGraph::ThresholdPen(int tp) {
  QPen pen = CurvePen(tp);
  pen.setStyle(Qt::DashLine);
  return pen;
}

QBrush TouchGraph::TouchedBrush(int tp) {
  QColor shade = ChannelColour(tp);
  shade.setAlpha(60);
  return shade;
}

TouchGraph::TouchGraph(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  span_ = kDefaultSpan;
  viewEnd_ = kDefaultSpan;
  SetTimeRange(0, kDefaultSpan);
  valueAxis_.min_ = -20;
  valueAxis_.max_ = 200;
  for (int i = 0; i < 5; ++i) valueAxis_.ticks_.append(-20 + i * 55.0);
}

void TouchGraph::SetChannelSelected(int tp, bool selected) {
  if (tp < 0 || tp >= kTouchChannels || selected == ChannelSelected(tp)) return;
  auto& curve = curves_[static_cast<std::size_t>(tp)];
  if (selected) {
    selected_.insert(tp);
    curve.emplace();
  } else {
    selected_.erase(tp);
    curve.reset();
  }
  previous_[static_cast<std::size_t>(tp)] = {};
  Refresh();
  update();
  emit selectionChanged();
}

void TouchGraph::ClearChannels() {
  if (selected_.empty()) return;
  for (int tp : selected_) curves_[static_cast<std::size_t>(tp)].reset();
  selected_.clear();
  Refresh();
  update();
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

void TouchGraph::SetTimeRange(double start, double end) {
  if (start == timeAxis_.min_ && end == timeAxis_.max_ && !timeAxis_.ticks_.isEmpty()) return;
  timeAxis_.min_ = start;
  timeAxis_.max_ = end;
  // Ticks at whole multiples of the step, so they stay put while the axis moves.
  timeAxis_.ticks_.clear();
  const double step = NiceStep(end - start);
  for (double k = std::ceil(start / step - 1e-9); k * step <= end + step * 1e-9; ++k) timeAxis_.ticks_.append(k * step);
  frame_ = QPixmap();
}

void TouchGraph::SetValueRange(double lo, double hi) {
  // Widened to 1, 2 or 5 times a power of ten, with about five ticks.
  const double step = NiceNumber(NiceNumber(hi - lo, true) / 4, false);
  const double min = std::floor(lo / step) * step, max = std::ceil(hi / step) * step;
  valueAxis_.min_ = min;
  valueAxis_.max_ = max;
  valueAxis_.ticks_.clear();
  for (double k = std::floor(lo / step); k <= std::ceil(hi / step); ++k) valueAxis_.ticks_.append(k * step);
  frame_ = QPixmap();
}

void TouchGraph::Refresh() {
  // Following, the axis moves on in steps of a tenth of the span, so its
  // labels (and with them the frame) change every few seconds, not at every
  // poll.
  if (!paused_ && history_ && !history_->Empty()) {
    const double latest = history_->Latest().seconds;
    if (latest > viewEnd_ || latest < viewEnd_ - span_) viewEnd_ = std::max(latest + span_ / 10, span_);
  }
  const double start = viewEnd_ - span_, end = viewEnd_;
  SetTimeRange(start, end);
  if (!history_) {
    update();
    return;
  }

  // One sample either side of the view, so lines run to its edges.
  std::size_t from = history_->LowerBound(start);
  if (from > 0) --from;
  const std::size_t to = std::min(history_->LowerBound(end) + 1, history_->Size());

  // More samples than half the plot's pixels are thinned to the lowest and
  // highest of each stretch, which keeps every peak and bounds the cost of
  // a redraw whatever the span (the whole 10 minutes too).
  const std::size_t maxPoints = static_cast<std::size_t>(std::max(120.0, PlotArea().width() / 2));
  const std::size_t step = to - from > maxPoints ? (2 * (to - from) + maxPoints - 1) / maxPoints : 1;

  double lo = 0, hi = 0;
  bool any = false;
  std::optional<double> changedFrom;
  for (int tp : selected_) {
    const auto changed = UpdateCurve(tp, from, to, step, lo, hi, any);
    if (changed && (!changedFrom || *changed < *changedFrom)) changedFrom = changed;
  }
  if (any) {
    // The value axis changes only when the curves leave it or fill less
    // than half of it, so it does not jump (and redraw the frame) each poll.
    const double margin = std::max(5.0, (hi - lo) * 0.08);
    const double want = hi - std::min(lo, 0.0) + 2 * margin;
    const double have = valueAxis_.max_ - valueAxis_.min_;
    if (hi > valueAxis_.max_ || std::min(lo, 0.0) < valueAxis_.min_ || want < have / 2)
      SetValueRange(std::min(lo, 0.0) - margin, hi + margin);
  }

  // With the axes where they were, only the plot from the first changed
  // point on is painted again: following, a strip at the curves' ends.
  if (frame_.isNull()) {
    update();
  } else if (changedFrom) {
    const QRectF plot = PlotArea();
    const int left = std::max(0, static_cast<int>(std::floor(PositionOf(*changedFrom, 0).x())) - 2);
    const int top = static_cast<int>(std::floor(plot.top())) - 2;
    update(QRect(left, top, static_cast<int>(std::ceil(plot.right())) + 3 - left, static_cast<int>(plot.height()) + 5));
  }
}

std::optional<double> TouchGraph::UpdateCurve(int tp, std::size_t from, std::size_t to, std::size_t step, double& lo,
                                              double& hi, bool& any) {
  const auto k = static_cast<std::size_t>(tp);
  TouchGraphCurve& curve = *curves_[k];
  // The curve as it was, to compare; its lists' memory is used again.
  TouchGraphCurve& before = previous_[k];
  std::swap(before, curve);
  QList<QPointF>& diff = curve.difference;
  QList<QPointF>& upper = curve.touched;
  QList<QPointF>& thr = curve.threshold;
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
      thr.append(QPointF(lastThreshold ? t : timeAxis_.min_, th));
      lastThreshold = th;
    }
    const double lower = std::min(d, th), higher = std::max(d, th);
    lo = any ? std::min(lo, lower) : lower;
    hi = any ? std::max(hi, higher) : higher;
    any = true;
  }
  flush();
  // The threshold runs across the whole axis.
  if (lastThreshold) thr.append(QPointF(timeAxis_.max_, *lastThreshold));
  // A channel not touched in view has no shade to draw.
  if (!anyTouched) upper.clear();

  // The time of the last point before the first that changed (the line to
  // it changed too); none when nothing did.
  std::optional<double> changed;
  auto firstChange = [&](const QList<QPointF>& was, const QList<QPointF>& is) {
    const qsizetype n = std::min(was.size(), is.size());
    qsizetype i = 0;
    while (i < n && was[i] == is[i]) ++i;
    if (i == was.size() && i == is.size()) return;
    const double t = i == 0 ? timeAxis_.min_ : is[i - 1].x();
    if (!changed || t < *changed) changed = t;
  };
  firstChange(before.difference, diff);
  firstChange(before.touched, upper);
  firstChange(before.threshold, thr);
  return changed;
}

const TouchGraphCurve* TouchGraph::Curve(int tp) const {
  if (tp < 0 || tp >= kTouchChannels) return nullptr;
  const auto& curve = curves_[static_cast<std::size_t>(tp)];
  return curve ? &*curve : nullptr;
}

std::vector<int> TouchGraph::DrawnChannels() const {
  std::vector<int> out;
  for (int tp = 0; tp < kTouchChannels; ++tp)
    if (curves_[static_cast<std::size_t>(tp)]) out.push_back(tp);
  return out;
}

QRectF TouchGraph::PlotArea() const {
  const QFontMetricsF fm(font()), tfm(TitleFont(font()));
  const QRectF content = QRectF(rect()).adjusted(kInset + kMargin, kInset + kMargin, -kInset - kMargin, -kInset - kMargin);
  double labels = 0;
  for (double v : valueAxis_.ticks_) labels = std::max(labels, fm.horizontalAdvance(ValueLabel(v)));
  const double left = content.left() + kTitlePad + tfm.height() + kTitleGap + labels + kTick;
  const double right = content.right() - fm.horizontalAdvance(QStringLiteral("00")) / 2;
  const double top = content.top() + fm.height() / 2;
  const double bottom = content.bottom() - kTitlePad - tfm.height() - kTitleGap - fm.height() - kTick;
  return QRectF(QPointF(left, top), QPointF(std::max(left, right), std::max(top, bottom)));
}

QPointF TouchGraph::PositionOf(double seconds, double difference) const {
  const QRectF plot = PlotArea();
  const double x = plot.left() + (seconds - timeAxis_.min_) * plot.width() / (timeAxis_.max_ - timeAxis_.min_);
  const double y = plot.bottom() - (difference - valueAxis_.min_) * plot.height() / (valueAxis_.max_ - valueAxis_.min_);
  return {x, y};
}

double TouchGraph::SecondsAt(double x) const {
  const QRectF plot = PlotArea();
  if (plot.width() <= 0) return ViewStart();
  return timeAxis_.min_ + (x - plot.left()) * (timeAxis_.max_ - timeAxis_.min_) / plot.width();
}

void TouchGraph::PaintFrame(QPainter& p) const {
  const QRectF plot = PlotArea();
  p.fillRect(rect(), palette().window());
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(Qt::NoPen);
  p.setBrush(kCardColour);
  p.drawRoundedRect(QRectF(rect()).adjusted(kInset, kInset, -kInset, -kInset), kCorner, kCorner);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setBrush(Qt::NoBrush);

  const QFontMetricsF fm(font());
  const double left = std::round(plot.left()), right = std::round(plot.right());
  const double top = std::round(plot.top()), bottom = std::round(plot.bottom());
  auto xOf = [&](double t) { return std::round(PositionOf(t, 0).x()); };
  auto yOf = [&](double v) { return std::round(PositionOf(0, v).y()); };

  p.setPen(QPen(kGridColour, 0));
  for (double t : timeAxis_.ticks_) p.drawLine(QPointF(xOf(t), top), QPointF(xOf(t), bottom));
  for (double v : valueAxis_.ticks_) p.drawLine(QPointF(left, yOf(v)), QPointF(right, yOf(v)));
  p.setPen(QPen(kAxisColour, 0));
  p.drawLine(QPointF(left, top), QPointF(left, bottom));
  p.drawLine(QPointF(left, bottom), QPointF(right, bottom));
  for (double t : timeAxis_.ticks_) p.drawLine(QPointF(xOf(t), bottom), QPointF(xOf(t), bottom + kTick));
  for (double v : valueAxis_.ticks_) p.drawLine(QPointF(left - kTick, yOf(v)), QPointF(left, yOf(v)));

  p.setPen(kLabelColour);
  const double labelHeight = fm.height();
  for (double t : timeAxis_.ticks_) {
    const QString text = TimeLabel(t);
    const double w = fm.horizontalAdvance(text);
    p.drawText(QRectF(xOf(t) - w / 2 - 1, bottom + kTick, w + 2, labelHeight), Qt::AlignCenter, text);
  }
  for (double v : valueAxis_.ticks_) {
    const QString text = ValueLabel(v);
    p.drawText(QRectF(0, yOf(v) - labelHeight / 2, left - kTick - 1, labelHeight), Qt::AlignRight | Qt::AlignVCenter,
               text);
  }

  p.setFont(TitleFont(font()));
  const QFontMetricsF tfm(p.font());
  const double contentBottom = height() - kInset - kMargin - kTitlePad, contentLeft = kInset + kMargin + kTitlePad;
  p.drawText(QRectF(plot.left(), contentBottom - tfm.height(), plot.width(), tfm.height()), Qt::AlignCenter,
             tr("时间 (秒)"));
  p.save();
  p.translate(contentLeft, plot.center().y());
  p.rotate(-90);
  p.drawText(QRectF(-plot.height() / 2, 0, plot.height(), tfm.height()), Qt::AlignCenter, tr("差值"));
  p.restore();
  p.setFont(font());
}

void TouchGraph::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const qreal ratio = devicePixelRatioF();
  if (frame_.isNull() || frame_.size() != size() * ratio) {
    QPixmap frame(size() * ratio);
    frame.setDevicePixelRatio(ratio);
    QPainter fp(&frame);
    fp.setFont(font());
    PaintFrame(fp);
    fp.end();
    frame_ = frame;
  }
  p.drawPixmap(0, 0, frame_);

  const QRectF plot = PlotArea();
  if (plot.width() <= 0 || plot.height() <= 0) return;
  const QRectF clip = plot.adjusted(0, 0, 1, 1);
  p.setClipRect(clip);
  const double sx = plot.width() / (timeAxis_.max_ - timeAxis_.min_);
  const double sy = plot.height() / (valueAxis_.max_ - valueAxis_.min_);
  QPolygonF poly;
  auto map = [&](const QList<QPointF>& points) {
    poly.resize(points.size());
    for (qsizetype i = 0; i < points.size(); ++i)
      poly[i] = QPointF(plot.left() + (points[i].x() - timeAxis_.min_) * sx,
                        plot.bottom() - (points[i].y() - valueAxis_.min_) * sy);
  };
  // The times at the left and right of the area being painted.
  const double dirtyFrom = timeAxis_.min_ + (event->rect().left() - plot.left()) / sx;
  const double dirtyTo = timeAxis_.min_ + (event->rect().right() + 1 - plot.left()) / sx;
  // Channel after channel, each its shade, curve and threshold.
  for (int tp : selected_) {
    const TouchGraphCurve& curve = *curves_[static_cast<std::size_t>(tp)];
    if (!curve.touched.isEmpty()) {
      // Each touch on its own, from the zero line up to the curve and down
      // again; the stretches at zero between touches have nothing to fill.
      map(curve.touched);
      const double zero = plot.bottom() + valueAxis_.min_ * sy;
      const QList<QPointF>& upper = curve.touched;
      p.setPen(Qt::NoPen);
      p.setBrush(TouchedBrush(tp));
      QPolygonF touch;
      for (qsizetype i = 0; i < upper.size();) {
        if (upper[i].y() == 0) {
          ++i;
          continue;
        }
        qsizetype last = i;
        while (last + 1 < upper.size() && upper[last + 1].y() != 0) ++last;
        touch.clear();
        touch.append(QPointF(poly[i].x(), zero));
        for (qsizetype k = i; k <= last; ++k) touch.append(poly[k]);
        touch.append(QPointF(poly[last].x(), zero));
        // In bands of fewer rows than the raster engine hands out to its
        // thread pool: for fills this small, waking the pool costs the UI
        // thread more than the fill itself.
        const QRectF box = touch.boundingRect() & clip & QRectF(event->rect());
        for (double y = std::floor(box.top()); !box.isEmpty() && y < box.bottom() + 1; y += kBand) {
          p.setClipRect(QRectF(clip.left(), y, clip.width(), kBand) & clip);
          p.drawPolygon(touch);
        }
        p.setClipRect(clip);
        i = last + 1;
      }
      p.setBrush(Qt::NoBrush);
    }
    if (!curve.difference.isEmpty()) {
      // Only the stretch of the curve over the area being painted, with two
      // points more either side so its ends fall outside it. (The
      // thresholds' few points are drawn whole: their dashes count from
      // the line's start.)
      const QList<QPointF>& points = curve.difference;
      auto at = [&](double seconds) {
        return std::lower_bound(points.begin(), points.end(), seconds,
                                [](const QPointF& point, double t) { return point.x() < t; }) -
               points.begin();
      };
      const qsizetype first = std::max<qsizetype>(0, at(dirtyFrom) - 2);
      const qsizetype last = std::min<qsizetype>(points.size(), at(dirtyTo) + 2);
      poly.resize(std::max<qsizetype>(0, last - first));
      for (qsizetype i = first; i < last; ++i)
        poly[i - first] = QPointF(plot.left() + (points[i].x() - timeAxis_.min_) * sx,
                                  plot.bottom() - (points[i].y() - valueAxis_.min_) * sy);
      p.setPen(CurvePen(tp));
      p.drawPolyline(poly);
    }
    if (!curve.threshold.isEmpty()) {
      map(curve.threshold);
      p.setPen(ThresholdPen(tp));
      p.drawPolyline(poly);
    }
  }
}

void TouchGraph::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  frame_ = QPixmap();
  Refresh();  // the thinning follows the plot's width
}

void TouchGraph::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange ||
      event->type() == QEvent::LanguageChange || event->type() == QEvent::StyleChange) {
    frame_ = QPixmap();
    update();
  }
}

void TouchGraph::wheelEvent(QWheelEvent* event) {
  const int steps = event->angleDelta().y() / 120;
  if (steps == 0) {
    event->ignore();
    return;
  }
  Zoom(std::pow(0.8, steps), SecondsAt(event->position().x()));
  event->accept();
}

void TouchGraph::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    dragFrom_ = event->pos();
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void TouchGraph::mouseMoveEvent(QMouseEvent* event) {
  if (dragFrom_ && (event->buttons() & Qt::LeftButton)) {
    const double dx = SecondsAt(event->pos().x()) - SecondsAt(dragFrom_->x());
    dragFrom_ = event->pos();
    if (dx != 0) Pan(-dx);
    event->accept();
    return;
  }
  QWidget::mouseMoveEvent(event);
}

void TouchGraph::mouseReleaseEvent(QMouseEvent* event) {
  dragFrom_.reset();
  QWidget::mouseReleaseEvent(event);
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
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

}  // namespace nrflash
