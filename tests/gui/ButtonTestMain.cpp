// SPDX-License-Identifier: MIT
// Runs the icon-button test classes in one QApplication (offscreen in CI).
#include <QApplication>

#include "tests/gui/ButtonTests.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  nrflash::test::SetUpButtonLook();
  int failures = 0;
  failures += nrflash::test::RunButtonPaintTest(argc, argv);
  failures += nrflash::test::RunButtonBehaviourTest(argc, argv);
  failures += nrflash::test::RunButtonIconTest(argc, argv);
  return failures == 0 ? 0 : 1;
}
