// SPDX-License-Identifier: MIT
// The window as a user sees it: in every work mode every visible control lies
// inside the window, and every block of the window (mode panel, page tab,
// channel table, ...) holds its controls inside itself, with the desktop's
// font and with a larger one. ctest runs this once with QT_SCALE_FACTOR=1
// and once with 2. The port lists' drop-downs show their longest name whole.
#include <QAbstractItemView>
#include <QAbstractButton>
#include <QCheckBox>
#include <QPushButton>
#include <QComboBox>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QtTest>

#include "app/CVX81KX_UPGRADEDlg.h"
#include "app/Language.h"

namespace nrflash {
namespace {

struct QuietNotifier : Notifier {
  void ShowMessage(const Text&, const Text&) override {}
};

const char* const kLongPortName = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";

QString Describe(const QWidget* w) {
  QString text;
  if (auto* l = qobject_cast<const QLabel*>(w)) text = l->text();
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) text = b->text();
  if (auto* g = qobject_cast<const QGroupBox*>(w)) text = g->title();
  QString d = QString::fromLatin1(w->metaObject()->className());
  if (!w->objectName().isEmpty()) d += QLatin1Char('#') + w->objectName();
  if (!text.isEmpty()) d += QStringLiteral(" \"%1\"").arg(text);
  return d;
}

QString Show(const QRect& r) { return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); }

// Every visible widget below `outer` (popups and other windows aside) lies
// inside `outer`'s rectangle. Returns the faults; counts what was checked.
QStringList Outside(const QWidget& outer, int& checked) {
  QStringList faults;
  for (const QWidget* w : outer.findChildren<QWidget*>()) {
    if (w->isWindow() || !w->isVisible()) continue;
    ++checked;
    const QRect r(w->mapTo(&outer, QPoint(0, 0)), w->size());
    if (!outer.rect().contains(r))
      faults << QStringLiteral("%1 at %2 leaves %3 (%4)").arg(Describe(w), Show(r), Describe(&outer), Show(outer.rect()));
  }
  return faults;
}

// Labels, check boxes and buttons whose text needs more room than they have
// (in the language the run shows).
QStringList Clipped(const QWidget& window) {
  QStringList faults;
  for (const QWidget* w : window.findChildren<QWidget*>()) {
    if (w->isWindow() || !w->isVisible()) continue;
    int needed = 0;
    if (auto* l = qobject_cast<const QLabel*>(w); l && !l->wordWrap() && !l->text().isEmpty()) {
      needed = l->fontMetrics().horizontalAdvance(l->text()) + 2 * l->margin();
    } else if (auto* c = qobject_cast<const QCheckBox*>(w)) {
      needed = c->sizeHint().width();
    } else if (auto* b = qobject_cast<const QPushButton*>(w); b && !b->text().isEmpty()) {
      QString shown = b->text();
      shown.remove(QLatin1Char('&'));
      needed = b->fontMetrics().horizontalAdvance(shown) + (b->icon().isNull() ? 0 : b->iconSize().width());
    }
    if (needed > w->width())
      faults << QStringLiteral("%1 needs %2 px, has %3").arg(Describe(w)).arg(needed).arg(w->width());
  }
  return faults;
}

}  // namespace

class WindowFitTest : public QObject {
  Q_OBJECT

 private:
  QFont desktopFont_;
  QuietNotifier notifier_;

  Translations translations_;

  WindowServices Services() {
    WindowServices s;
    s.notifier = &notifier_;
    s.textLookup = translations_.Lookup();
    s.enumerate = [] {
      return PortEnumeration{{SSerInfo{"/dev/pts/7", "sim-downloader", "sim-downloader", false, ""},
                              SSerInfo{"/dev/ttyUSB0", "ttyUSB0", "USB (ttyUSB0)", true, "USB"},
                              SSerInfo{kLongPortName, kLongPortName, kLongPortName, true, "USB"}},
                             ""};
    };
    return s;
  }

  static void AddFontColumn() {
    QTest::addColumn<double>("fontScale");
  }

  void UseFont(double scale) {
    QFont f = desktopFont_;
    if (f.pointSizeF() > 0)
      f.setPointSizeF(f.pointSizeF() * scale);
    else
      f.setPixelSize(qRound(f.pixelSize() * scale));
    QApplication::setFont(f);
  }

 private slots:
  void initTestCase() {
    // NRFLASH_LANG=en: the English window (ctest runs both).
    translations_.Load(LanguageFromEnvironment(false));
    translations_.Install(*QCoreApplication::instance());
    desktopFont_ = QApplication::font();
    // The scale factor ctest asks for is the one the window is drawn at.
    const QByteArray scale = qgetenv("QT_SCALE_FACTOR");
    if (!scale.isEmpty()) {
      QWidget probe;
      probe.show();
      QVERIFY(QTest::qWaitForWindowExposed(&probe));
      QCOMPARE(probe.devicePixelRatioF(), scale.toDouble());
    }
    qInfo("desktop font %s, scale %s", qPrintable(desktopFont_.toString()), scale.isEmpty() ? "1" : scale.constData());
  }

  void cleanup() { QApplication::setFont(desktopFont_); }

  void everyModeFits_data() {
    AddFontColumn();
    QTest::addColumn<int>("modeRow");
    const std::pair<const char*, double> fonts[] = {{"desktop font", 1.0}, {"larger desktop font", 1.5}};
    const std::pair<const char*, WorkMode> modes[] = {
        {"ISP", WorkMode::Isp}, {"programmer", WorkMode::Programmer}, {"touch", WorkMode::TouchDebug}};
    for (auto [fontName, scale] : fonts)
      for (auto [modeName, mode] : modes) QTest::addRow("%s, %s", modeName, fontName) << scale << static_cast<int>(mode);
  }
  void everyModeFits() {
    QFETCH(double, fontScale);
    QFETCH(int, modeRow);
    const auto mode = static_cast<WorkMode>(modeRow);
    UseFont(fontScale);
    CVX81KX_UPGRADEDlg w(Services());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.ModeCommand(mode).trigger();
    QCOMPARE(w.State().mode, mode);
    QApplication::processEvents();

    int checked = 0;
    QStringList faults = Outside(w, checked);
    QWidget* central = w.centralWidget();
    QVERIFY(central);
    // Each block of the window (the mode panel, the page tab, the table, the
    // log) keeps its own controls inside itself.
    int blocks = 0;
    for (QWidget* block : central->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (!block->isVisible()) continue;
      ++blocks;
      faults << Outside(*block, checked);
    }
    if (mode == WorkMode::TouchDebug) {
      // The graph page too, with its buttons, graph and figures.
      w.TouchTabs().setCurrentIndex(1);
      QApplication::processEvents();
      faults << Outside(w, checked) << Outside(w.TouchTabs(), checked) << Outside(w.TuningPanel(), checked);
      QVERIFY(w.TuningPanel().ApplyButton().isVisible());
      QVERIFY(w.TuningPanel().Graph().width() > w.TuningPanel().TuningTable().width());
    }
    faults << Clipped(w);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    QVERIFY(blocks >= 3);
    QVERIFY(checked > 10);
    if (mode == WorkMode::Isp) {
      int panelControls = 0;
      QCOMPARE(Outside(w.IspPanel(), panelControls), QStringList());
      QVERIFY(panelControls >= 12);  // title, 3 groups, model, 2 labels, 2 lists, 3 buttons
    }
  }

  // Every port list of the window drops down at least as wide as its longest
  // name (up to the screen's width), so no name is elided; the box's tooltip
  // tells the chosen name whole.
  void portListsDropDownWholeNames_data() { everyModeFits_data(); }
  void portListsDropDownWholeNames() {
    QFETCH(double, fontScale);
    QFETCH(int, modeRow);
    const auto mode = static_cast<WorkMode>(modeRow);
    UseFont(fontScale);
    CVX81KX_UPGRADEDlg w(Services());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.ModeCommand(mode).trigger();
    QApplication::processEvents();

    // A port list is any visible list that offers the ports.
    int lists = 0;
    for (QComboBox* ports : w.findChildren<QComboBox*>()) {
      if (!ports->isVisible() || ports->findText(QStringLiteral("sim-downloader")) < 0) continue;
      ++lists;
      const int longRow = ports->findText(QString::fromLatin1(kLongPortName));
      QVERIFY(longRow >= 0);
      ports->setCurrentIndex(longRow);
      QCOMPARE(ports->toolTip(), QString::fromLatin1(kLongPortName));  // the box is too narrow for it
      ports->showPopup();
      QAbstractItemView* list = ports->view();
      QTRY_VERIFY(list->isVisible());
      const int screenWidth = ports->screen()->availableGeometry().width();
      const QFontMetrics fm(list->font());
      int longest = 0;
      for (int row = 0; row < ports->count(); ++row)
        longest = std::max(longest, fm.horizontalAdvance(ports->itemText(row)));
      const int wanted = std::max(longest, list->sizeHintForColumn(0));
      const int popupWidth = list->window()->width();
      QVERIFY2(list->viewport()->width() >= wanted || popupWidth >= screenWidth,
               qPrintable(QStringLiteral("list %1 px wide, its longest name needs %2 px")
                              .arg(list->viewport()->width())
                              .arg(wanted)));
      QVERIFY(popupWidth > ports->width());
      const int simRow = ports->findText(QStringLiteral("sim-downloader"));
      QVERIFY(simRow >= 0);
      QVERIFY(list->viewport()->width() >= list->sizeHintForIndex(ports->model()->index(simRow, 0)).width());
      ports->hidePopup();
      QTRY_VERIFY(!list->isVisible());
    }
    if (mode == WorkMode::Isp) QCOMPARE(lists, 1);
  }
};

}  // namespace nrflash

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  nrflash::WindowFitTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "WindowFitTest.moc"
