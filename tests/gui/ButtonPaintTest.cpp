// SPDX-License-Identifier: MIT
// What the icon button paints: the raised border, the black frame and the
// focus rectangle, the pressed look, the disabled look, where the icon goes,
// and the flat button's hover border.
#include <algorithm>
#include <cstdlib>

#include <QTest>
#include <QWindow>

#include "controls/ResourceIcon.h"
#include "tests/gui/ButtonTests.h"

namespace nrflash::test {

namespace {

using C = ButtonColours;

// How many pixels of the straight line from `a` to `b` (inclusive) have `colour`.
int CountOnLine(const QImage& image, QPoint a, QPoint b, const QColor& colour) {
  const QPoint step((b.x() > a.x()) - (b.x() < a.x()), (b.y() > a.y()) - (b.y() < a.y()));
  int count = 0;
  for (QPoint p = a;; p += step) {
    count += image.pixelColor(p).rgb() == colour.rgb() ? 1 : 0;
    if (p == b) break;
  }
  return count;
}

int Length(QPoint a, QPoint b) {
  return std::max(std::abs(b.x() - a.x()), std::abs(b.y() - a.y())) + 1;
}

// Every pixel of ring `inset` (0 = the outermost) has `colour`.
bool RingIs(const QImage& image, int inset, const QColor& colour) {
  const QRect r = image.rect().adjusted(inset, inset, -inset, -inset);
  const QSet<QPoint> hits =
      PixelsOf(image, colour, r) - PixelsOf(image, colour, r.adjusted(1, 1, -1, -1));
  return hits.size() == 2 * (r.width() + r.height()) - 4;
}

// The line alternates between the text colour and the face, pixel by pixel.
bool Dotted(const QImage& image, QPoint a, QPoint b) {
  const QPoint step((b.x() > a.x()) - (b.x() < a.x()), (b.y() > a.y()) - (b.y() < a.y()));
  QRgb previous = 0;
  for (QPoint p = a;; p += step) {
    const QRgb c = image.pixelColor(p).rgb();
    if (c != C::text.rgb() && c != C::face.rgb()) return false;
    if (p != a && c == previous) return false;
    previous = c;
    if (p == b) break;
  }
  return true;
}

}  // namespace

class ButtonPaintTest : public QObject {
  Q_OBJECT

 private slots:
  void raisedBorder() {
    ButtonHost host;
    QVERIFY(host.Show());
    host.Next().setFocus();
    const QImage image = host.Grab();
    const int r = image.width() - 1, b = image.height() - 1;
    struct Edge {
      QPoint from, to;
      QColor colour;
    };
    // Outer highlight top and left, inner 3D light; dark shadow bottom and
    // right (owning both far corners), inner button shadow.
    const Edge edges[] = {
        {{0, 0}, {r - 1, 0}, C::light},         {{0, 0}, {0, b - 1}, C::light},
        {{1, 1}, {r - 2, 1}, C::midlight},      {{1, 1}, {1, b - 2}, C::midlight},
        {{0, b}, {r, b}, C::shadow},            {{r, 0}, {r, b}, C::shadow},
        {{1, b - 1}, {r - 1, b - 1}, C::dark},  {{r - 1, 1}, {r - 1, b - 1}, C::dark},
    };
    for (const Edge& e : edges) {
      QCOMPARE(CountOnLine(image, e.from, e.to, e.colour), Length(e.from, e.to));
    }
    // Inside the border: the face.
    QCOMPARE(CountOnLine(image, {2, 2}, {r - 2, 2}, C::face), r - 3);
  }

  void frameAndFocus_data() {
    QTest::addColumn<bool>("focused");
    QTest::addColumn<bool>("isDefault");
    QTest::addColumn<bool>("flat");
    QTest::addColumn<bool>("blackFrame");
    QTest::addColumn<bool>("dots");
    QTest::newRow("focused") << true << false << false << true << true;
    QTest::newRow("default, not focused") << false << true << false << true << false;
    QTest::newRow("neither") << false << false << false << false << false;
    QTest::newRow("flat, focused") << true << false << true << false << false;
  }
  void frameAndFocus() {
    QFETCH(bool, focused);
    QFETCH(bool, isDefault);
    QFETCH(bool, flat);
    QFETCH(bool, blackFrame);
    QFETCH(bool, dots);
    ButtonHost host;
    host.Button().setDefault(isDefault);
    host.Button().SetFlat(flat);
    QVERIFY(host.Show());
    if (focused) {
      host.Button().setFocus();
    } else {
      host.Next().setFocus();
    }
    QCOMPARE(host.Button().hasFocus(), focused);
    const QImage image = host.Grab();
    const int r = image.width() - 1, b = image.height() - 1;

    QCOMPARE(RingIs(image, 0, Qt::black), blackFrame);
    if (blackFrame) {
      // The raised border moves one pixel in.
      QCOMPARE(CountOnLine(image, {1, 1}, {r - 2, 1}, C::light), r - 2);
      QCOMPARE(CountOnLine(image, {1, b - 1}, {r - 1, b - 1}, C::shadow), r - 1);
    } else if (!flat) {
      QCOMPARE(CountOnLine(image, {0, 0}, {r - 1, 0}, C::light), r);
    } else {
      QVERIFY(RingIs(image, 0, C::face));
    }

    // The focus rectangle runs 3 pixels inside the button.
    const QPoint tl(3, 3), tr(r - 3, 3), bl(3, b - 3), br(r - 3, b - 3);
    for (const auto& [a, z] : {std::pair{tl, tr}, std::pair{bl, br}, std::pair{tr, br}}) {
      if (dots) {
        QVERIFY(Dotted(image, a, z));
      } else {
        QCOMPARE(CountOnLine(image, a, z, C::face), Length(a, z));
      }
    }
  }

  void pressedLook_data() {
    QTest::addColumn<bool>("byMouse");
    QTest::newRow("pressed by the mouse (takes the focus)") << true;
    QTest::newRow("held down without the focus") << false;
  }
  void pressedLook() {
    QFETCH(bool, byMouse);
    ButtonHost host;
    host.Button().SetButtonIcon(SolidIcon());
    QVERIFY(host.Show());
    host.Next().setFocus();
    // The icon's left column lies on the focus rectangle; take the picture
    // at rest without the focus, so that all of the icon shows.
    const QImage up = host.Grab();
    if (!byMouse) host.Button().setFocusPolicy(Qt::NoFocus);
    if (byMouse) {
      QTest::mousePress(&host.Button(), Qt::LeftButton);
    } else {
      host.Button().setDown(true);
    }
    QVERIFY(host.Button().isDown());
    const QImage down = host.Grab();
    const QRect inside = up.rect().adjusted(4, 4, -4, -4);  // clear of frame and focus dots

    // Icon and text one pixel right and one down, pixel for pixel.
    const QSet<QPoint> iconUp = PixelsOf(up, Qt::red);
    QCOMPARE(iconUp.size(), 16 * 16);
    QCOMPARE(PixelsOf(down, Qt::red), Translated(iconUp, {1, 1}));
    const QSet<QPoint> textUp = PixelsOf(up, C::text, inside);
    QVERIFY(textUp.size() > 20);
    QCOMPARE(PixelsOf(down, C::text, inside), Translated(textUp, {1, 1}));

    // A one-pixel shadow frame, inside the black frame when focused.
    QCOMPARE(RingIs(down, 0, Qt::black), byMouse);
    QVERIFY(RingIs(down, byMouse ? 1 : 0, C::dark));
    QVERIFY(RingIs(down, byMouse ? 2 : 1, C::face));
    if (byMouse) QTest::mouseRelease(&host.Button(), Qt::LeftButton);
  }

  void disabledLook() {
    ButtonHost host;
    host.Button().SetButtonIcon(ResourceIcon(141));
    QVERIFY(host.Show());
    host.Next().setFocus();
    const QImage enabled = host.Grab();
    // Where iconPlacement finds the icon of a 120x40 button.
    const QRect icon(3, 12, 16, 16);
    QVERIFY(SaturatedPixels(enabled, icon).size() > 10);
    const QRect textArea = enabled.rect().adjusted(icon.right() + 2, 2, -2, -2);
    const QSet<QPoint> text = PixelsOf(enabled, C::text, textArea);
    QVERIFY(text.size() > 20);

    host.Button().setEnabled(false);
    const QImage disabled = host.Grab();
    // The icon is still there, in greys only.
    QVERIFY(SaturatedPixels(disabled, disabled.rect()).isEmpty());
    QVERIFY(PixelsOf(disabled, C::face, icon).size() < icon.width() * icon.height() * 3 / 4);
    // Embossed text: the glyphs in button shadow where the text was, and
    // their highlight copy one pixel down and right where it shows.
    QVERIFY(PixelsOf(disabled, C::text, textArea).isEmpty());
    QCOMPARE(PixelsOf(disabled, C::dark, textArea), text);
    const QSet<QPoint> highlight =
        (Translated(text, {1, 1}) - text) & PixelsOf(disabled, C::light, disabled.rect());
    QVERIFY(!highlight.isEmpty());
    QCOMPARE(PixelsOf(disabled, C::light, textArea), highlight);
  }

  void iconPlacement_data() {
    QTest::addColumn<int>("align");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPoint>("iconAt");
    QTest::addColumn<QString>("textSide");
    // A 120x50 button, a 16x16 icon, margin 3.
    QTest::newRow("left of the text") << 0 << QStringLiteral("校验") << QPoint(3, 17) << "right";
    QTest::newRow("above the text") << 1 << QStringLiteral("校验") << QPoint(52, 3) << "below";
    QTest::newRow("right of the text")
        << 2 << QStringLiteral("校验") << QPoint(101, 17) << "left";
    QTest::newRow("no text: centred") << 0 << QString() << QPoint(52, 17) << "";
  }
  void iconPlacement() {
    QFETCH(int, align);
    QFETCH(QString, text);
    QFETCH(QPoint, iconAt);
    QFETCH(QString, textSide);
    ButtonHost host(text, QSize(120, 50));
    host.Button().SetButtonIcon(SolidIcon());
    QVERIFY(host.Button().SetIconAlign(align));
    QVERIFY(host.Show());
    host.Next().setFocus();
    const QImage image = host.Grab();
    const QRect icon = BoundingBox(PixelsOf(image, Qt::red));
    QCOMPARE(icon, QRect(iconAt, QSize(16, 16)));
    const QRect glyphs = BoundingBox(PixelsOf(image, C::text));
    if (textSide == "right") QVERIFY(glyphs.left() > icon.right() + CButtonST::kIconMargin);
    if (textSide == "below") QVERIFY(glyphs.top() > icon.bottom() + CButtonST::kIconMargin);
    if (textSide == "left") QVERIFY(glyphs.right() < icon.left() - CButtonST::kIconMargin);
    if (textSide.isEmpty()) QVERIFY(glyphs.isNull());
  }

  void flatHoverBorder_data() {
    QTest::addColumn<bool>("flat");
    QTest::newRow("flat: raised while hovered") << true;
    QTest::newRow("not flat: hover ignored") << false;
  }
  void flatHoverBorder() {
    QFETCH(bool, flat);
    ButtonHost host;
    host.Button().SetFlat(flat);
    QVERIFY(host.Show());
    host.Next().setFocus();
    const QImage away = host.Grab();
    QWindow* window = host.Window().windowHandle();
    QTest::mouseMove(window, host.Button().geometry().center());
    QCOMPARE(host.Button().MouseOver(), flat);
    const QImage over = host.Grab();
    const int r = over.width() - 1, b = over.height() - 1;
    if (flat) {
      QVERIFY(RingIs(away, 0, C::face));
      QCOMPARE(CountOnLine(over, {0, 0}, {r - 1, 0}, C::light), r);
      QCOMPARE(CountOnLine(over, {0, b}, {r, b}, C::dark), r + 1);
    } else {
      QCOMPARE(over, away);
    }
    QTest::mouseMove(window, QPoint(host.Window().width() - 2, host.Window().height() - 2));
    QVERIFY(!host.Button().MouseOver());
    QCOMPARE(host.Grab(), away);
  }
};

int RunButtonPaintTest(int argc, char** argv) {
  ButtonPaintTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace nrflash::test

#include "ButtonPaintTest.moc"
