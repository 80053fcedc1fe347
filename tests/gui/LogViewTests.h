// SPDX-License-Identifier: MIT
// Entry points of the log view's GUI test classes; each returns its number
// of failures.
#pragma once

namespace nrflash::test {

int RunLogViewAppendTest(int argc, char** argv);
int RunLogViewInputTest(int argc, char** argv);
int RunLogViewLinkTest(int argc, char** argv);

}  // namespace nrflash::test
