// SPDX-License-Identifier: MIT
// How the icon button behaves: a double click is two clicks, disabling the
// focused button hands the focus on, and the check-box kind toggles.
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include "tests/gui/ButtonTests.h"

namespace nrflash::test {

class ButtonBehaviourTest : public QObject {
  Q_OBJECT

 private slots:
  void doubleClickIsTwoClicks() {
    ButtonHost host;
    QVERIFY(host.Show());
    CButtonST& button = host.Button();
    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    QSignalSpy pressed(&button, &QAbstractButton::pressed);
    // Through the window system: press, release, then the second press
    // arrives as a double-click event, then its release.
    const QPoint at = button.mapTo(&host.Window(), button.rect().center());
    QTest::mouseDClick(host.Window().windowHandle(), Qt::LeftButton, {}, at);
    QCOMPARE(clicked.count(), 2);
    QCOMPARE(pressed.count(), 2);
    QVERIFY(!button.isDown());
  }

  void disablingFocusedButtonMovesFocus_data() {
    QTest::addColumn<bool>("nextTabStop");
    QTest::newRow("to the next tab stop") << true;
    QTest::newRow("to the parent when there is none") << false;
  }
  void disablingFocusedButtonMovesFocus() {
    QFETCH(bool, nextTabStop);
    ButtonHost host;
    if (!nextTabStop) host.Next().setFocusPolicy(Qt::NoFocus);
    QVERIFY(host.Show());
    host.Button().setFocus();
    QVERIFY(host.Button().hasFocus());
    host.Button().setEnabled(false);
    QWidget* expected = nextTabStop ? &host.Next() : &host.Window();
    QCOMPARE(QApplication::focusWidget(), expected);
    QVERIFY(!host.Button().hasFocus());
  }

  void checkBoxToggles() {
    ButtonHost host;
    host.Button().setCheckable(true);
    host.Button().SetButtonIcon(SolidIcon());
    QVERIFY(host.Show());
    host.Button().setFocus();
    QSignalSpy toggled(&host.Button(), &QAbstractButton::toggled);
    const QImage unticked = host.Grab();
    const QSet<QPoint> icon = PixelsOf(unticked, Qt::red);
    QVERIFY(icon.size() > 200);

    QTest::mouseClick(&host.Button(), Qt::LeftButton);
    QVERIFY(host.Button().isChecked());
    const QImage ticked = host.Grab();
    // Looks pressed while ticked (the shadow frame inside the black one),
    // but the icon stays where it was.
    const int r = ticked.width() - 1;
    QCOMPARE(ticked.pixelColor(r / 2, 1), ButtonColours::dark);
    QCOMPARE(ticked.pixelColor(1, ticked.height() / 2), ButtonColours::dark);
    QCOMPARE(PixelsOf(ticked, Qt::red), icon);

    QTest::mouseClick(&host.Button(), Qt::LeftButton);
    QVERIFY(!host.Button().isChecked());
    QCOMPARE(host.Grab(), unticked);
    QCOMPARE(toggled.count(), 2);
  }
};

int RunButtonBehaviourTest(int argc, char** argv) {
  ButtonBehaviourTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace nrflash::test

#include "ButtonBehaviourTest.moc"
