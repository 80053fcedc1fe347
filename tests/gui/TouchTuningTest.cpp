// SPDX-License-Identifier: MIT
// Touch tuning in the window: the graph control on its own (selected
// channels, threshold line, touched shade, pause, zoom and pan), and against
// the simulated board: suggested thresholds written and confirmed, a
// recorded session replayed to the same table and figures, a bad file.
#include <QApplication>
#include <QFile>
#include <QPaintEvent>
#include <QPen>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>
#include <cstdio>

#include "app/CVX81KX_UPGRADEDlg.h"
#include "controls/TouchGraph.h"
#include "sim/PtyPeer.h"
#include "sim/TouchBoardPeer.h"
#include "tests/support/RecordingNotifier.h"

namespace nrflash {
namespace {

struct SaveTo : FileChooser {
  QString path;
  QString ChooseFile(const QString&) override { return {}; }
  QString ChooseFolder(const QString&) override { return {}; }
  QString ChooseSaveFile(const QString&, const QString&) override { return path; }
};

// TP3 at 0 with noise, touched (difference 100) from 4 s to 6 s; TP5 flat.
// Thresholds 50 and 40; one sample per 100 ms for `seconds`.
void Fill(TouchHistory& h, double seconds) {
  for (int i = 0; i * 0.1 < seconds; ++i) {
    TouchHistorySample s;
    s.seconds = i * 0.1;
    s.activeMask = (1u << 3) | (1u << 5);
    const bool touched = s.seconds >= 4 && s.seconds < 6;
    s.difference[3] = touched ? 100 : (i % 3) - 1;
    s.threshold[3] = 50;
    s.threshold[5] = 40;
    if (touched) s.touchedMask = 1u << 3;
    h.Add(s);
  }
}

// The region of every paint event the watched widget gets.
struct PaintedRegion : QObject {
  QRegion region;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(event)->region();
    return false;
  }
};

QStringList TableTexts(CListCtrlCl& t) {
  QStringList out;
  for (int r = 0; r < t.rowCount(); ++r)
    for (int c = 0; c < t.columnCount(); ++c) out << t.ItemText(r, c);
  return out;
}

}  // namespace

class TouchTuningTest : public QObject {
  Q_OBJECT

  RecordingNotifier notifier_;
  SaveTo files_;
  QTemporaryDir dir_;
  std::unique_ptr<QSettings> settings_;

  WindowServices Services() {
    notifier_.messages.clear();
    WindowServices s;
    s.notifier = &notifier_;
    s.files = &files_;
    s.enumerate = [] { return PortEnumeration{}; };
    s.touchConfigPath = dir_.filePath(QStringLiteral("Touchconfig.TXT"));
    settings_ = std::make_unique<QSettings>(dir_.filePath(QStringLiteral("nrflash.ini")), QSettings::IniFormat);
    settings_->clear();
    s.settings = settings_.get();
    return s;
  }

 private slots:
  void graphShowsSelectedChannelsThresholdsAndTouches() {
    TouchHistory h;
    Fill(h, 10);
    TouchGraph g;
    g.resize(500, 300);
    g.SetHistory(&h);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    QSignalSpy selections(&g, &TouchGraph::selectionChanged);
    g.SetChannelSelected(3, true);
    g.ToggleChannel(5);
    QCOMPARE(selections.count(), 2);
    QCOMPARE(g.SelectedChannels(), (std::vector<int>{3, 5}));
    QVERIFY(!g.Curve(4));

    // Following: the axis ends at 30 s (the span) while the history is shorter.
    QCOMPARE(g.TimeAxis().max(), 30.0);
    QCOMPARE(g.Curve(3)->difference.size(), 100);
    // The threshold: a dashed line of the channel's colour at 50.
    QCOMPARE(TouchGraph::ThresholdPen(3).style(), Qt::DashLine);
    QCOMPARE(TouchGraph::ThresholdPen(3).color(), TouchGraph::ChannelColour(3));
    const QList<QPointF>& th = g.Curve(3)->threshold;
    QVERIFY(th.size() >= 2);
    for (const QPointF& p : th) QCOMPARE(p.y(), 50.0);
    // The shade rises only while touched.
    double shadedFrom = 1e9, shadedTo = -1;
    for (const QPointF& p : g.Curve(3)->touched)
      if (p.y() > 0) {
        shadedFrom = std::min(shadedFrom, p.x());
        shadedTo = std::max(shadedTo, p.x());
      }
    QVERIFY(shadedFrom >= 3.99 && shadedFrom < 4.01);
    QVERIFY(shadedTo > 5.8 && shadedTo < 6.01);
    for (const QPointF& p : g.Curve(5)->touched) QCOMPARE(p.y(), 0.0);
    QVERIFY(g.ValueAxis().max() > 100);

    // And that is what is painted: TP3's curve at 100 while touched, its
    // dashed threshold at 50, the shade under the curve only from 4 s to 6 s.
    {
      const QImage image = g.grab().toImage();
      const QRgb colour = TouchGraph::ChannelColour(3).rgb();
      auto near = [&](QPointF at, QRgb want) {
        for (int dx = -2; dx <= 2; ++dx)
          for (int dy = -2; dy <= 2; ++dy)
            if (image.pixel(at.toPoint() + QPoint(dx, dy)) == want) return true;
        return false;
      };
      QVERIFY(near(g.PositionOf(5, 100), colour));
      QVERIFY(near(g.PositionOf(1, 0), colour));
      int dashes = 0, gaps = 0;
      const int thresholdY = g.PositionOf(0, 50).toPoint().y();
      for (int x = g.PositionOf(0.5, 0).toPoint().x(); x < g.PositionOf(3.5, 0).x(); ++x)
        ++(image.pixel(x, thresholdY) == colour ? dashes : gaps);
      QVERIFY2(dashes > 5 && gaps > 5, qPrintable(QStringLiteral("%1 %2").arg(dashes).arg(gaps)));
      // The shade: the channel's colour lightened by the white below it
      // (looked at away from the grid lines).
      const QColor shaded = image.pixelColor(g.PositionOf(4.6, 25).toPoint());
      QVERIFY(shaded.rgb() != qRgb(255, 255, 255) && shaded.red() > qRed(colour) && shaded.blue() > qBlue(colour));
      QCOMPARE(image.pixel(g.PositionOf(2.3, 25).toPoint()), qRgb(255, 255, 255));
      QCOMPARE(image.pixel(g.PositionOf(7.3, 25).toPoint()), qRgb(255, 255, 255));
      QVERIFY(near(g.PositionOf(8, 40), TouchGraph::ChannelColour(5).rgb()));
    }

    // New samples while following (the axes staying) repaint only the
    // curves' ends, from the newest point before them on; the window then
    // shows what painting all of it shows. TP3 is touched again from 10.3 s
    // to 10.6 s; TP5's threshold goes to 45 at 10.7 s.
    auto addSamples = [&](int first, int last) {
      PaintedRegion painted;
      g.installEventFilter(&painted);
      for (int i = first; i < last; ++i) {
        TouchHistorySample s = h.Latest();
        s.seconds = i * 0.1;
        const bool touched = i >= 103 && i < 106;
        s.difference[3] = touched ? 90 : (i % 3) - 1;
        s.touchedMask = touched ? 1u << 3 : 0;
        s.threshold[5] = i >= 107 ? 45 : 40;
        h.Add(s);
      }
      g.Refresh();
      QApplication::processEvents();
      g.removeEventFilter(&painted);
      return painted.region.boundingRect();
    };
    QApplication::processEvents();
    for (auto [first, last] : {std::pair{100, 105}, std::pair{105, 110}}) {
      const QRect strip = addSamples(first, last);
      QCOMPARE(g.TimeAxis().max(), 30.0);
      QVERIFY(!strip.isEmpty());
      if (first == 100)
        QVERIFY2(strip.left() < g.PositionOf(9.9, 0).x() && strip.left() > g.PositionOf(9, 0).x() &&
                     strip.right() >= g.PlotArea().right(),
                 qPrintable(QStringLiteral("%1..%2").arg(strip.left()).arg(strip.right())));
      const QImage shown = g.screen()->grabWindow(g.winId()).toImage().convertToFormat(QImage::Format_RGB32);
      QCOMPARE(shown, g.grab().toImage().convertToFormat(QImage::Format_RGB32));
    }

    // Zoomed to 5 s, the curves hold only what is visible (and one point beyond).
    g.SetSpan(5);
    QCOMPARE(g.TimeAxis().max() - g.TimeAxis().min(), 5.0);
    QVERIFY(g.TimeAxis().min() < h.Latest().seconds && h.Latest().seconds <= g.TimeAxis().max());
    QVERIFY(g.Curve(3)->difference.size() <= 52);

    // Paused, new samples do not move the axis; resumed, they do.
    g.SetPaused(true);
    const double end = g.TimeAxis().max();
    for (int i = 110; i < 150; ++i) {
      TouchHistorySample s = h.Latest();
      s.seconds = i * 0.1;
      h.Add(s);
    }
    g.Refresh();
    QCOMPARE(g.TimeAxis().max(), end);
    g.Pan(-2);
    QCOMPARE(g.TimeAxis().max(), end - 2);
    g.Follow();
    QVERIFY(!g.Paused());
    QVERIFY(g.TimeAxis().min() < h.Latest().seconds && h.Latest().seconds <= g.TimeAxis().max());
    // The wheel zooms in around the pointer.
    QWheelEvent wheel(QPointF(250, 150), g.mapToGlobal(QPointF(250, 150)), {}, QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&g, &wheel);
    QVERIFY(g.Span() < 5);
    // The keys: - zooms out, the left arrow pans back and pauses, a drag
    // to the right pans back too.
    const double span = g.Span();
    QTest::keyClick(&g, Qt::Key_Minus);
    QCOMPARE(g.Span(), span * 1.25);
    const double following = g.TimeAxis().max();
    QTest::keyClick(&g, Qt::Key_Left);
    QVERIFY(g.Paused());
    QCOMPARE(g.TimeAxis().max(), following - g.Span() / 10);
    const double before = g.TimeAxis().max();
    const QPoint from = g.PlotArea().center().toPoint();
    QTest::mousePress(&g, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(40, 0)), g.mapToGlobal(QPointF(from + QPoint(40, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&g, &move);
    QTest::mouseRelease(&g, Qt::LeftButton, {}, from + QPoint(40, 0));
    QVERIFY(g.TimeAxis().max() < before);

    g.SetChannelSelected(3, false);
    QVERIFY(!g.Curve(3));
    QCOMPARE(g.DrawnChannels(), std::vector<int>{5});
    g.ShowAll();
    const QImage image = g.grab().toImage();
    bool tp3 = false, tp5 = false;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        tp3 = tp3 || image.pixel(x, y) == TouchGraph::ChannelColour(3).rgb();
        tp5 = tp5 || image.pixel(x, y) == TouchGraph::ChannelColour(5).rgb();
      }
    QVERIFY(!tp3 && tp5);
  }

  void suggestedThresholdsRecordingAndReplay() {
    sim::TouchSimOptions o;
    o.emulateWireTime = true;
    o.channels = {0, 5, 12};
    auto board = sim::PtyPeer::StartTouchBoard(o);
    QVERIFY(board);
    const QString session = dir_.filePath(QStringLiteral("session.txt"));
    QStringList liveTable;
    std::vector<TouchChannelTuning> liveFigures;
    {
      CVX81KX_UPGRADEDlg w(Services());
      w.show();
      w.ModeCommand(WorkMode::TouchDebug).trigger();
      // A larger window keeps the table's size; the tabs sit below it.
      QCOMPARE(w.TouchTable().height(), w.TouchTabs().height() - w.TouchTabs().tabBar()->height());
      files_.path = session;
      w.TuningPanel().RecordButton().click();
      QVERIFY(w.TouchHost().Recording());
      QCOMPARE(w.TuningPanel().RecordButton().text(), QStringLiteral("停止录制"));
      w.TouchPanel().PortList().setEditText(QString::fromStdString(board->SlavePath()));
      w.TouchPanel().ConnectButton().click();
      QTRY_VERIFY_WITH_TIMEOUT(w.Touch().TouchPolling(), 20000);
      QTRY_VERIFY_WITH_TIMEOUT(w.TuningPanel().History().Size() > 0, 3000);

      // A click on a row's left half adds TP0, on its right half TP12
      // (row 0); a second click removes it again.
      CListCtrlCl& table = w.TouchTable();
      QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.visualRect(table.model()->index(0, 1)).center());
      QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.visualRect(table.model()->index(0, 7)).center());
      QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.visualRect(table.model()->index(5, 0)).center());
      QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.visualRect(table.model()->index(0, 7)).center());
      QCOMPARE(w.TuningPanel().Graph().SelectedChannels(), (std::vector<int>{0, 5}));
      w.TouchTabs().setCurrentIndex(1);

      // Every key touched once (0.5 s, then one key each 0.8 s): each has a suggestion.
      QTRY_VERIFY_WITH_TIMEOUT(w.TuningPanel().Suggestions().size() == 3, 20000);
      QVERIFY(w.TuningPanel().ApplyButton().isEnabled());
      // Behind the graph page the table waits; shown again, it has the values at once.
      w.TouchTabs().setCurrentIndex(0);
      for (int tp : {0, 5, 12}) {
        const TouchShownChannel& shown = w.Touch().State().shown.channels[static_cast<std::size_t>(tp)];
        const int row = tp % 12, column = tp < 12 ? 0 : 6;
        QCOMPARE(table.ItemText(row, column + 1), QString::number(shown.current));
        QCOMPARE(table.ItemText(row, column + 2), QString::number(shown.base));
        QCOMPARE(table.ItemText(row, column + 3), QString::number(shown.difference));
      }
      w.TouchTabs().setCurrentIndex(1);
      QTRY_COMPARE_WITH_TIMEOUT(w.TuningPanel().TuningTable().rowCount(), 3, 1000);
      QCOMPARE(w.TuningPanel().TuningTable().item(0, 0)->checkState(), Qt::Checked);
      const auto suggestions = w.TuningPanel().Suggestions();
      w.TuningPanel().ApplyButton().click();
      QTRY_VERIFY_WITH_TIMEOUT(w.TuningPanel().StatusLabel().text() == QStringLiteral("已确认 3/3"), 5000);
      const std::vector<std::int32_t> onBoard =
          board->Inspect([](const sim::SimPeer& p) { return dynamic_cast<const sim::TouchBoardPeer&>(p).Thresholds(); });
      QCOMPARE(onBoard, (std::vector<std::int32_t>{suggestions[0].second, suggestions[1].second, suggestions[2].second}));
      QVERIFY(w.LogView().toPlainText().contains(QStringLiteral("--> 门限已确认：TP0=%1").arg(suggestions[0].second)));
      // The export carries them.
      w.TouchPanel().SaveButton().click();
      QFile exported(dir_.filePath(QStringLiteral("Touchconfig.TXT")));
      QVERIFY(exported.open(QIODevice::ReadOnly));
      QVERIFY(exported.readAll().contains(QStringLiteral("  {TS_CH12, %1 },").arg(suggestions[2].second, 3).toUtf8()));

      // The graph's CSV.
      files_.path = dir_.filePath(QStringLiteral("history.csv"));
      w.TuningPanel().CsvButton().click();
      QFile csv(files_.path);
      QVERIFY(csv.open(QIODevice::ReadOnly));
      QVERIFY(csv.readLine().startsWith("time,tp,base,current,difference,threshold,touched"));
      {
        // The shape nrflash-cli writes: a reported channel's values, difference = base - current.
        double time = -1;
        int tp = -1, base = 0, current = 0, difference = 0, threshold = 0, touched = -1;
        const QByteArray row = csv.readLine();
        QCOMPARE(std::sscanf(row.constData(), "%lf,%d,%d,%d,%d,%d,%d", &time, &tp, &base, &current, &difference,
                             &threshold, &touched),
                 7);
        QVERIFY(time >= 0 && tp >= 0 && tp < 24 && (touched == 0 || touched == 1));
        QCOMPARE(difference, base - current);
      }

      w.TouchPanel().StopButton().click();  // frozen, then disconnected
      w.TouchPanel().ConnectButton().click();
      QTRY_COMPARE_WITH_TIMEOUT(w.TouchPanel().ConnectButton().text(), QStringLiteral("连接(&O)"), 2000);
      w.TuningPanel().RecordButton().click();
      QVERIFY(!w.TouchHost().Recording());
      liveTable = TableTexts(table);
      liveFigures = w.TuningPanel().Tuning().Channels();
      QVERIFY(notifier_.messages.isEmpty());
    }

    CVX81KX_UPGRADEDlg w(Services());
    w.show();
    QVERIFY(w.StartReplay(session, 0));
    QVERIFY(!w.TouchPanel().isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!w.Replaying(), 10000);
    QVERIFY(w.TouchPanel().isEnabled());
    QVERIFY(w.LogView().toPlainText().contains(QStringLiteral("--> 回放结束，共 ")));
    QCOMPARE(TableTexts(w.TouchTable()), liveTable);
    const auto figures = w.TuningPanel().Tuning().Channels();
    QCOMPARE(figures.size(), liveFigures.size());
    for (std::size_t i = 0; i < figures.size(); ++i) {
      QCOMPARE(figures[i].noise, liveFigures[i].noise);
      QCOMPARE(figures[i].touchedSamples, liveFigures[i].touchedSamples);
      QCOMPARE(figures[i].Suggested(), liveFigures[i].Suggested());
    }
  }

  // A board that keeps its thresholds and leaves TP12 out of its report:
  // no write is confirmed, each says why, in red.
  void suggestionsTheBoardDoesNotTakeAreNotConfirmed() {
    sim::TouchSimOptions o;
    o.emulateWireTime = true;
    o.channels = {0, 5, 12};
    o.ignoreThresholdWrites = true;
    o.unreportedThresholds = {12};
    auto board = sim::PtyPeer::StartTouchBoard(o);
    QVERIFY(board);
    CVX81KX_UPGRADEDlg w(Services());
    w.show();
    w.ModeCommand(WorkMode::TouchDebug).trigger();
    w.TouchPanel().PortList().setEditText(QString::fromStdString(board->SlavePath()));
    w.TouchPanel().ConnectButton().click();
    QTRY_VERIFY2_WITH_TIMEOUT(w.Touch().TouchPolling(), qPrintable(w.LogView().toPlainText()), 20000);
    w.TouchTabs().setCurrentIndex(1);
    QTRY_VERIFY_WITH_TIMEOUT(w.TuningPanel().Suggestions().size() == 3, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(w.TuningPanel().ApplyButton().isEnabled(), 1000);
    const auto suggestions = w.TuningPanel().Suggestions();
    w.TuningPanel().ApplyButton().click();
    QTRY_COMPARE_WITH_TIMEOUT(w.TuningPanel().StatusLabel().text(), QStringLiteral("已确认 0/3"), 20000);
    const QString log = w.LogView().toPlainText();
    QVERIFY2(log.contains(QStringLiteral("--> 门限未确认：TP0（调试板报告 60） TP5（调试板报告 70） TP12（调试板的报告中没有该通道）")),
             qPrintable(log));
    QVERIFY(!log.contains(QStringLiteral("--> 门限已确认")));
    bool red = false;
    for (QTextBlock b = w.LogView().document()->begin(); b.isValid(); b = b.next())
      if (b.text().contains(QStringLiteral("--> 门限未确认："))) red = b.begin().fragment().charFormat().foreground().color() == QColor(255, 0, 0);
    QVERIFY(red);
    QCOMPARE(w.Touch().State().TouchThreshold[12], suggestions[2].second);  // what the tool wrote, for the export
  }

  void badReplayFileIsRefused() {
    const QString path = dir_.filePath(QStringLiteral("bad.txt"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("nrflash-touch-session 1\n10 rx AA\n10 sneeze\n");
    f.close();
    CVX81KX_UPGRADEDlg w(Services());
    QVERIFY(!w.StartReplay(path));
    QCOMPARE(notifier_.messages.size(), 1);
    QVERIFY(notifier_.messages[0].contains(QStringLiteral("第 3 行：unknown event 'sneeze'")));
    QCOMPARE(w.State().mode, WorkMode::TouchDebug);
    QVERIFY(!w.Replaying());
    QVERIFY(w.TouchPanel().isEnabled());
  }
};

}  // namespace nrflash

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  nrflash::TouchTuningTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "TouchTuningTest.moc"
