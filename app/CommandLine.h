// SPDX-License-Identifier: MIT
// The window's command line, read before the window system starts, so that
// --help, --version and usage errors answer without a display.
//
//   nrflash [--simulate] [--programmer-socket PATH] [--lang zh|en]
//           [--replay FILE [--speed N]] [FILE]
//
// FILE is loaded at start as the folder button loads the file it is given
// (the desktop entry's "Open with"). Qt's own options (-platform, -style,
// -display ...) are let through for QApplication.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "app/Language.h"

namespace nrflash {

class CVX81KX_UPGRADEDlg;

struct AppOptions {
  bool simulate = false;
  QString programmerSocket;
  std::optional<Language> language;  // --lang; nothing: the environment decides
  QString replay;
  double replaySpeed = 1;
  QString file;  // to load at start; empty: none
};

struct CommandLine {
  enum class Action { Run, Help, Version, UsageError };
  Action action = Action::Run;
  AppOptions options;
  QString text;  // Help: the usage text; Version: the version line; UsageError: what is wrong and the usage
};

// `arguments` as main() got them, the program's name first.
CommandLine ParseCommandLine(const QStringList& arguments);

// What the command line asks the window to do once it is up: load FILE,
// play a session back. Runs from the event loop.
void ScheduleStartActions(CVX81KX_UPGRADEDlg& window, const AppOptions& options);

}  // namespace nrflash
