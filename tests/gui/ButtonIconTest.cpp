// SPDX-License-Identifier: MIT
// The tool's icons by resource number.
#include <QTest>

#include "controls/ResourceIcon.h"
#include "tests/gui/ButtonTests.h"

namespace nrflash::test {

// Asks ResourceIcon for nine known numbers and checks that they give visible, coloured and
// mutually different drawings, while other numbers give a null icon. The slots share no state and
// request their icons afresh. RunButtonIconTest passes the object to QTest::qExec, whose failure
// count goes back to main() to be summed.
class ButtonIconTest : public QObject {
  Q_OBJECT

 private slots:
  void iconsRender_data() {
    QTest::addColumn<int>("id");
    for (int id : {128, 138, 139, 140, 141, 142, 143, 144, 175}) {
      QTest::newRow(qPrintable(QString::number(id))) << id;
    }
  }
  void iconsRender() {
    QFETCH(int, id);
    const QIcon icon = ResourceIcon(id);
    QVERIFY(!icon.isNull());
    for (int size : {16, 24, 32}) {
      const QPixmap pixmap = icon.pixmap(size, size);
      QVERIFY(!pixmap.isNull());
      // QIcon may return a pixmap smaller than requested but not larger, so the exact size catches
      // an icon that cannot fill 32x32.
      QCOMPARE(pixmap.size(), QSize(size, size));
      const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
      int opaque = 0;
      for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) opaque += qAlpha(image.pixel(x, y)) > 200 ? 1 : 0;
      }
      // A real drawing that fills a good part of its square, in colour.
      QVERIFY2(opaque > size * size / 4, qPrintable(QString::number(opaque)));
      const QImage opaqueImage = image.convertToFormat(QImage::Format_RGB32);
      QVERIFY(!SaturatedPixels(opaqueImage, image.rect()).isEmpty());
    }
  }

  void unknownNumbersHaveNoIcon() {
    // The values sit just outside the valid ones: 127 and 129 around 128, 137 and 145 around
    // 138..144, 174 and 176 around 175.
    for (int id : {0, 127, 129, 137, 145, 174, 176, -1}) QVERIFY(ResourceIcon(id).isNull());
  }

  void iconsDiffer() {
    const int ids[] = {128, 138, 139, 140, 141, 142, 143, 144, 175};
    QSet<QByteArray> seen;
    for (int id : ids) {
      const QImage image = ResourceIcon(id).pixmap(24, 24).toImage();
      const auto* bits = reinterpret_cast<const char*>(image.constBits());
      // This constructor copies the pixels, which must outlive the image of this pass.
      seen.insert(QByteArray(bits, image.sizeInBytes()));
    }
    // The set merges equal drawings, so one repeated icon would give 8 instead of 9.
    QCOMPARE(seen.size(), int(std::size(ids)));
  }
};

int RunButtonIconTest(int argc, char** argv) {
  ButtonIconTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace nrflash::test

#include "ButtonIconTest.moc"
