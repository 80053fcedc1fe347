#include "app/CVX81KX_UPGRADEApp.h"

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>
#include <cstring>

#include "app/CVX81KX_UPGRADEDlg.h"
#include "app/SimulatedPorts.h"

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
  const QCommandLineOption simulate(QStringLiteral("simulate"),
                                    QStringLiteral("Offer a simulated chip and downloader box in the port lists."));
  parser.addOption(simulate);
  if (!parser.parse(QApplication::arguments()) || !parser.positionalArguments().isEmpty()) {
    std::fprintf(stderr, "%s\n%s", qPrintable(parser.errorText()), qPrintable(parser.helpText()));
    return 64;
  }
  if (parser.isSet(QStringLiteral("help"))) parser.showHelp(0);

  SimulatedPorts simulation;
  WindowServices services;
  if (parser.isSet(simulate)) {
    std::string error;
    if (!simulation.Start(kDefaultChipCode, &error)) {
      std::fprintf(stderr, "nrflash: cannot start the simulated peers: %s\n", error.c_str());
      return 3;
    }
    services.simulation = &simulation;
  }
  CVX81KX_UPGRADEDlg window(services);
  window.show();
  return app.exec();
}

}  // namespace nrflash
