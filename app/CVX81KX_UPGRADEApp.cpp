#include "app/CVX81KX_UPGRADEApp.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/CVX81KX_UPGRADEDlg.h"
#include "app/Language.h"
#include "app/SimulatedPorts.h"
#include "programmer/SocketBackend.h"
#include "sim/SimulatedProgrammer.h"

namespace nrflash {

int CVX81KX_UPGRADEApp::Run(int argc, char** argv) {
  // Answered before the window system is needed, so it works without a display.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("nrflash %s\n", NRFLASH_VERSION);
      return 0;
    }
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("nrflash"));
  QApplication::setApplicationVersion(QStringLiteral(NRFLASH_VERSION));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Download tool for the NR7QKM chip family"));
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption simulate(
      QStringLiteral("simulate"),
      QStringLiteral("Offer a simulated chip and downloader box in the port lists, and a simulated programmer."));
  parser.addOption(simulate);
  const QCommandLineOption programmerSocket(
      QStringLiteral("programmer-socket"),
      QStringLiteral("Use the programmer served on this Unix socket (nrflash-sim programmer --socket PATH)."),
      QStringLiteral("PATH"));
  parser.addOption(programmerSocket);
  const QCommandLineOption lang(
      QStringLiteral("lang"),
      QStringLiteral("Language of the window and its log: zh (the default) or en. Without it NRFLASH_LANG, "
                     "LANGUAGE or LANG asking for English choose English."),
      QStringLiteral("LANG"));
  parser.addOption(lang);
  const QCommandLineOption replay(QStringLiteral("replay"),
                                  QStringLiteral("Play a recorded touch session back in touch debug mode."),
                                  QStringLiteral("FILE"));
  parser.addOption(replay);
  const QCommandLineOption speed(QStringLiteral("speed"),
                                 QStringLiteral("Replay at N times real time; 0 plays it at once (default 1)."),
                                 QStringLiteral("N"), QStringLiteral("1"));
  parser.addOption(speed);
  if (!parser.parse(QApplication::arguments()) || !parser.positionalArguments().isEmpty()) {
    std::fprintf(stderr, "%s\n%s", qPrintable(parser.errorText()), qPrintable(parser.helpText()));
    return 64;
  }
  bool speedOk = false;
  const double replaySpeed = parser.value(speed).toDouble(&speedOk);
  if (!speedOk || replaySpeed < 0 || replaySpeed > 10000) {
    std::fprintf(stderr, "nrflash: --speed takes a number from 0 to 10000\n");
    return 64;
  }
  if (parser.isSet(QStringLiteral("help"))) parser.showHelp(0);

  // The window's own texts are Chinese; Qt's (the file and font dialogs,
  // message-box buttons) follow the same language, whatever the system's.
  Language language = LanguageFromEnvironment(true);
  if (parser.isSet(lang)) {
    const std::optional<Language> named = LanguageNamed(parser.value(lang).toStdString());
    if (!named) {
      std::fprintf(stderr, "nrflash: --lang takes zh or en, not %s\n", qPrintable(parser.value(lang)));
      return 64;
    }
    language = *named;
  }
  Translations translations;
  if (!translations.Load(language))
    std::fprintf(stderr, "nrflash: some translations are missing (language %s)\n",
                 language == Language::English ? "en" : "zh");
  translations.Install(app);

  SimulatedPorts simulation;
  WindowServices services;
  services.textLookup = translations.Lookup();
  if (parser.isSet(simulate)) {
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
  if (parser.isSet(programmerSocket)) {
    socketProgrammer = std::make_unique<SocketBackend>(parser.value(programmerSocket).toStdString());
    services.programmer = socketProgrammer.get();
  } else if (parser.isSet(simulate)) {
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
  if (parser.isSet(replay)) {
    const QString file = parser.value(replay);
    QTimer::singleShot(0, &window, [&window, file, replaySpeed] { window.StartReplay(file, replaySpeed); });
  }
  return app.exec();
}

}  // namespace nrflash
