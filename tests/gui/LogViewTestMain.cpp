// SPDX-License-Identifier: MIT
// Runs the GUI tests of the log window control in one QApplication
// (offscreen in CI).
#include <QApplication>

#include "tests/gui/LogViewTests.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int failures = 0;
  failures += nrflash::test::RunLogViewAppendTest(argc, argv);
  failures += nrflash::test::RunLogViewInputTest(argc, argv);
  failures += nrflash::test::RunLogViewLinkTest(argc, argv);
  return failures == 0 ? 0 : 1;
}
