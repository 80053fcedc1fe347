// SPDX-License-Identifier: MIT
#include "app/CVX81KX_UPGRADEApp.h"

#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <memory>

#include "app/CVX81KX_UPGRADEDlg.h"
#include "app/CommandLine.h"
#include "app/Language.h"
#include "app/SimulatedPorts.h"
#include "programmer/SocketBackend.h"
#include "sim/SimulatedProgrammer.h"

namespace nrflash {

int CVX81KX_UPGRADEApp::Run(int argc, char** argv) {
  // Read before the window system starts: help, the version and usage
  // errors need no display.
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const CommandLine commandLine = ParseCommandLine(arguments);
  switch (commandLine.action) {
    case CommandLine::Action::Help:
    case CommandLine::Action::Version:
      std::fputs(qPrintable(commandLine.text), stdout);
      return 0;
    case CommandLine::Action::UsageError:
      std::fputs(qPrintable(commandLine.text), stderr);
      return 64;
    case CommandLine::Action::Run:
      break;
  }
  const AppOptions& options = commandLine.options;

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("nrflash"));
  QApplication::setApplicationVersion(QStringLiteral(NRFLASH_VERSION));

  // The window's own texts are Chinese; Qt's (the file and font dialogs,
  // message-box buttons) follow the same language, whatever the system's.
  const Language language = options.language.value_or(LanguageFromEnvironment(true));
  Translations translations;
  if (!translations.Load(language))
    std::fprintf(stderr, "nrflash: some translations are missing (language %s)\n",
                 language == Language::English ? "en" : "zh");
  translations.Install(app);

  SimulatedPorts simulation;
  WindowServices services;
  services.textLookup = translations.Lookup();
  if (options.simulate) {
    std::string error;
    if (!simulation.Start(kDefaultChipCode, &error)) {
      std::fprintf(stderr, "nrflash: cannot start the simulated peers: %s\n", error.c_str());
      return 3;
    }
    services.simulation = &simulation;
  }
  // The simulated programmer burns a pair of chips every few seconds once
  // it holds an image; every fourth chip in socket 2 fails.
  sim::SimulatedProgrammer simulatedProgrammer;
  std::unique_ptr<SocketBackend> socketProgrammer;
  if (!options.programmerSocket.isEmpty()) {
    socketProgrammer = std::make_unique<SocketBackend>(options.programmerSocket.toStdString());
    services.programmer = socketProgrammer.get();
  } else if (options.simulate) {
    sim::ProgrammerSimOptions options;
    options.burnEveryMs = 4000;
    options.chip2FailsEvery = 4;
    std::string error;
    if (!simulatedProgrammer.Start(options, &error)) {
      std::fprintf(stderr, "nrflash: cannot start the simulated programmer: %s\n", error.c_str());
      return 3;
    }
    services.programmer = &simulatedProgrammer;
  }
  CVX81KX_UPGRADEDlg window(services);
  window.show();
  ScheduleStartActions(window, options);
  return app.exec();
}

}  // namespace nrflash
