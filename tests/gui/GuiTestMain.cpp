// SPDX-License-Identifier: MIT
// Runs every GUI test class of the hex editor and its page in one
// QApplication (offscreen in CI).
#include <QApplication>
#include <QStyleHints>

#include "tests/gui/GuiTests.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // A steady caret, so that a grab() sees it whenever it exists.
  QGuiApplication::styleHints()->setCursorFlashTime(0);
  int failures = 0;
  failures += nrflash::test::RunHexEditLayoutTest(argc, argv);
  failures += nrflash::test::RunHexEditKeyboardTest(argc, argv);
  failures += nrflash::test::RunHexEditMouseTest(argc, argv);
  failures += nrflash::test::RunHexEditClipboardTest(argc, argv);
  failures += nrflash::test::RunHexEditPaintTest(argc, argv);
  failures += nrflash::test::RunWriteBuffDlgTest(argc, argv);
  return failures == 0 ? 0 : 1;
}
