// SPDX-License-Identifier: MIT
// Entry points of the GUI test classes; each returns its number of failures.
#pragma once

namespace nrflash::test {

int RunHexEditLayoutTest(int argc, char** argv);
int RunHexEditKeyboardTest(int argc, char** argv);
int RunHexEditMouseTest(int argc, char** argv);
int RunHexEditClipboardTest(int argc, char** argv);
int RunHexEditPaintTest(int argc, char** argv);
int RunWriteBuffDlgTest(int argc, char** argv);

}  // namespace nrflash::test
