// SPDX-License-Identifier: MIT
#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QTimer>

#include "app/CVX81KX_UPGRADEDlg.h"

namespace nrflash {
namespace {

// Options QGuiApplication and QApplication take out of the command line
// themselves; accepted here so they do not read as unknown.
const char* const kQtValueOptions[] = {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
                                       "qwindowicon", "qwindowtitle", "geometry", "title", "icon", "display",
                                       "name", "visual", "style", "stylesheet", "session", "qmljsdebugger"};
// These take no value, so `-sync a.hex` leaves a.hex as FILE. Listed among the value options
// instead, `-sync` would swallow the file name, and a value option listed here would leave its
// value behind as a stray FILE.
const char* const kQtFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb", "sync", "testability"};

}  // namespace

// Declares the options, parses once, then settles the outcome in a fixed order: parse errors,
// help, version, and only then the checks on FILE, --speed and --lang. So `--help --speed x` still
// shows the help. Nothing is printed and nothing exits here; the caller acts on the returned
// action.
CommandLine ParseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  // Qt's options are words after one dash; so -h and -v stay what they are.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.setApplicationDescription(QStringLiteral("Download tool for the NR7QKM chip family"));
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                                   QStringLiteral("Print the version and exit."));
  parser.addOption(version);
  const QCommandLineOption simulate(
      QStringLiteral("simulate"),
      QStringLiteral("Offer a simulated chip, downloader box and touch board in the port lists, and a simulated programmer."));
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
  // The default "1" is what value() returns when the option is absent, so the number check below
  // passes without a special case.
  const QCommandLineOption speed(QStringLiteral("speed"),
                                 QStringLiteral("Replay at N times real time; 0 plays it at once (default 1)."),
                                 QStringLiteral("N"), QStringLiteral("1"));
  parser.addOption(speed);
  for (const char* name : kQtValueOptions) {
    // The value name is what makes the parser take the next argument as this option's value.
    QCommandLineOption o(QString::fromLatin1(name), QString(), QStringLiteral("value"));
    o.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(o);
  }
  for (const char* name : kQtFlagOptions) {
    QCommandLineOption o(QString::fromLatin1(name));
    o.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(o);
  }
  // This only feeds the help text; the parser accepts more than one file, so the count is checked
  // after parsing.
  parser.addPositionalArgument(QStringLiteral("FILE"),
                               QStringLiteral("Intel HEX (.hex, .ihx, .ihex) or BIN file to load at start, as the "
                                              "folder button would."),
                               QStringLiteral("[FILE]"));

  // The usage line names the program as it was called; the parser would
  // ask a QCoreApplication, which does not exist yet.
  const QString program = arguments.isEmpty() ? QStringLiteral("nrflash") : arguments.first();
  // Builds the text when called, so it must run after the last option has been added.
  auto usage = [&] {
    QString text = parser.helpText();
    text.replace(QStringLiteral("<executable_name>"), program);
    return text;
  };
  CommandLine result;
  // Fills the shared result and returns a copy. Late errors can leave some options already set, so
  // action has to be looked at before options.
  auto usageError = [&](const QString& what) {
    result.action = CommandLine::Action::UsageError;
    // The two-argument arg() substitutes both texts in one pass, so a "%2" typed by the user
    // inside `what` is not replaced.
    result.text = QStringLiteral("nrflash: %1\n\n%2").arg(what, usage());
    return result;
  };

  // parse() only records what it finds, whereas process() would need the application object and
  // would itself print and exit.
  if (!parser.parse(arguments)) return usageError(parser.errorText());
  if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
    result.action = CommandLine::Action::Help;
    result.text = usage();
    if (parser.isSet(QStringLiteral("help-all"))) {
      QStringList qt;
      // Hidden options are missing from helpText(), so --help-all appends them from the same two
      // tables that registered them.
      for (const char* name : kQtValueOptions) qt << QStringLiteral("-%1 <value>").arg(QString::fromLatin1(name));
      for (const char* name : kQtFlagOptions) qt << QStringLiteral("-%1").arg(QString::fromLatin1(name));
      result.text += QStringLiteral("\nQt's own options, passed on to Qt:\n  %1\n").arg(qt.join(QStringLiteral("\n  ")));
    }
    return result;
  }
  if (parser.isSet(version)) {
    result.action = CommandLine::Action::Version;
    result.text = QStringLiteral("nrflash %1\n").arg(QStringLiteral(NRFLASH_VERSION));
    return result;
  }
  const QStringList files = parser.positionalArguments();
  if (files.size() > 1)
    return usageError(QStringLiteral("one file at a time, not %1: %2").arg(files.size()).arg(files.join(' ')));

  AppOptions& o = result.options;
  if (!files.isEmpty()) o.file = files.first();
  o.simulate = parser.isSet(simulate);
  // value() gives an empty string for an absent option, which the start actions treat as nothing
  // to do.
  o.programmerSocket = parser.value(programmerSocket);
  o.replay = parser.value(replay);
  bool speedOk = false;
  o.replaySpeed = parser.value(speed).toDouble(&speedOk);
  // Checked even without --replay. Both ends are allowed: 0 and 10000 pass, while -1, 10001 and
  // "fast" are usage errors.
  if (!speedOk || o.replaySpeed < 0 || o.replaySpeed > 10000)
    return usageError(QStringLiteral("--speed takes a number from 0 to 10000"));
  // When the option is absent the language stays unset, which differs from naming the default.
  if (parser.isSet(lang)) {
    o.language = LanguageNamed(parser.value(lang).toStdString());
    if (!o.language) return usageError(QStringLiteral("--lang takes zh or en, not %1").arg(parser.value(lang)));
  }
  return result;
}

// Queues each action with a zero timer, so it runs only once the event loop does. The window is
// the timer's context object: if it is destroyed first, the call is dropped and the captured
// reference is never used.
void ScheduleStartActions(CVX81KX_UPGRADEDlg& window, const AppOptions& options) {
  if (!options.file.isEmpty()) {
    // Copied because the lambda runs after this function returns, when `options` may be gone.
    const QString file = options.file;
    QTimer::singleShot(0, &window, [&window, file] { window.OpenFile(file); });
  }
  if (!options.replay.isEmpty()) {
    const QString file = options.replay;
    const double speed = options.replaySpeed;
    QTimer::singleShot(0, &window, [&window, file, speed] { window.StartReplay(file, speed); });
  }
}

}  // namespace nrflash
