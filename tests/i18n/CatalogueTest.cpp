// SPDX-License-Identifier: MIT
// The English catalogue covers every text the window and the engines show:
// every entry is translated, keeps its %1... parts and its mnemonic, and
// every text marked in the sources today has an entry. The built catalogue
// then translates an engine line through the same lookup the sinks use.
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include "app/Language.h"
#include "core/LogLine.h"

namespace nrflash {
namespace {

// One translation element of a .ts file. Both tests that read a catalogue get these through
// ReadCatalogue, keyed by context and source text.
struct Entry {
  QStringList forms;  // one translation, or a counted text's forms (1, more)
  // True only when the translation element has no type attribute, so "unfinished" and every other
  // type lupdate writes count as not translated.
  bool finished = true;
};

// context + '\n' + source -> translation
QMap<QString, Entry> ReadCatalogue(const QString& path, QString* error) {
  // An unreadable file gives an empty map and a parse error gives the entries read so far. The
  // error string is written only on failure, so a caller has to pass it in empty.
  QMap<QString, Entry> entries;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    *error = QStringLiteral("cannot read %1").arg(path);
    return entries;
  }
  QXmlStreamReader xml(&file);
  QString context, source;
  // Context, source and this flag carry over from one element to the next: a translation is filed
  // under whatever name, message and source were last seen before it.
  bool numerus = false;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    if (xml.name() == QLatin1String("name")) {
      context = xml.readElementText();
    } else if (xml.name() == QLatin1String("message")) {
      numerus = xml.attributes().value(QStringLiteral("numerus")) == QLatin1String("yes");
    } else if (xml.name() == QLatin1String("source")) {
      source = xml.readElementText();
    } else if (xml.name() == QLatin1String("translation")) {
      Entry e;
      const QString type = xml.attributes().value(QStringLiteral("type")).toString();
      e.finished = type.isEmpty();
      // A counted message holds its texts in child elements, which are read until the translation
      // element closes. A plain one holds the text directly, and a child element there becomes a
      // parse error.
      if (numerus) {
        while (xml.readNextStartElement()) e.forms << xml.readElementText();
      } else {
        e.forms << xml.readElementText();
      }
      // The key leaves out any disambiguating comment, so two messages with the same context and
      // source share one entry and the later one stays.
      entries.insert(context + QLatin1Char('\n') + source, e);
    }
  }
  if (xml.hasError()) *error = xml.errorString();
  return entries;
}

QStringList Placeholders(const QString& text) {
  QStringList found;
  static const QRegularExpression arg(QStringLiteral("%[1-9n]"));
  for (auto it = arg.globalMatch(text); it.hasNext();) found << it.next().captured();
  // Sorted so that a translation may reorder its parts: "%2 of %1" matches "%1 of %2". Repeats are
  // kept, so "%1 %1" does not match "%1".
  found.sort();
  return found;
}

const QString kCatalogue = QStringLiteral(NRFLASH_SOURCE_DIR "/translations/nrflash_en.ts");

}  // namespace

class CatalogueTest : public QObject {
  Q_OBJECT

 private slots:
  void everyEntryIsTranslated() {
    QString error;
    const auto entries = ReadCatalogue(kCatalogue, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // An empty or truncated catalogue would otherwise pass, as the loop below would find nothing
    // to fault.
    QVERIFY(entries.size() > 150);
    QStringList faults;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      // Takes everything after the first line break, so a source text with line breaks of its own
      // stays whole.
      const QString source = it.key().section(QLatin1Char('\n'), 1);
      const Entry& e = it.value();
      // Judged from the source text, not from the file's numerus flag, so a disagreement shows up
      // as a wrong number of forms: "%n" in a message not marked as counted gives 1 form where 2
      // are expected.
      const bool counted = source.contains(QStringLiteral("%n"));
      if (!e.finished || e.forms.size() != (counted ? 2 : 1)) {
        faults << QStringLiteral("untranslated: %1").arg(it.key());
        continue;
      }
      for (const QString& translation : e.forms) {
        if (translation.trimmed().isEmpty()) faults << QStringLiteral("untranslated: %1").arg(it.key());
        if (Placeholders(source) != Placeholders(translation))
          faults << QStringLiteral("parts differ: %1 -> %2").arg(source, translation);
        // Only the presence of a mnemonic has to agree; its letter and position may differ between
        // the languages.
        if (source.contains(QLatin1Char('&')) != translation.contains(QLatin1Char('&')))
          faults << QStringLiteral("mnemonic lost or added: %1 -> %2").arg(source, translation);
        static const QRegularExpression chinese(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
        if (chinese.match(translation).hasMatch()) faults << QStringLiteral("still Chinese: %1").arg(translation);
        // A log line reads "--> Text": one space after the arrow.
        if (translation.startsWith(QStringLiteral("-->")) && !translation.startsWith(QStringLiteral("--> ")))
          faults << QStringLiteral("no space after the arrow: %1").arg(translation);
        // Text with two spaces also starts with "--> ", so the check before this one lets it
        // through.
        if (translation.startsWith(QStringLiteral("-->  ")))
          faults << QStringLiteral("two spaces after the arrow: %1").arg(translation);
      }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
  }

  void everyMarkedTextHasAnEntry() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // lupdate merges into a file that exists. Writing to a new one yields only the texts marked
    // now and leaves the real catalogue untouched.
    const QString fresh = dir.filePath(QStringLiteral("fresh.ts"));
    QStringList args;
    for (const char* option : {NRFLASH_LUPDATE_OPTIONS}) args << QString::fromLatin1(option);
    // Only these folders are scanned; texts in a new source folder go unchecked until it is listed
    // here.
    for (const char* folder : {"core", "image", "serial", "isp", "programmer", "touch", "devices", "controls", "app", "cli"})
      args << QStringLiteral(NRFLASH_SOURCE_DIR "/%1").arg(QLatin1String(folder));
    args << QStringLiteral("-I") << QStringLiteral(NRFLASH_SOURCE_DIR) << QStringLiteral("-ts") << fresh;
    QProcess lupdate;
    lupdate.start(QStringLiteral(NRFLASH_LUPDATE), args);
    // Also false when lupdate could not be started. The exit code means something only after this
    // has passed.
    QVERIFY(lupdate.waitForFinished(60000));
    QVERIFY2(lupdate.exitCode() == 0, lupdate.readAllStandardError().constData());

    QString error;
    const auto marked = ReadCatalogue(fresh, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const auto catalogue = ReadCatalogue(kCatalogue, &error);
    QVERIFY(marked.size() > 150);  // the engines' texts are seen through their marker
    // A known engine text, to show that the scan recognises the engines' own marker and files its
    // texts under the "nrflash" context.
    QVERIFY(marked.contains(QStringLiteral("nrflash\n--> 结束升级，耗时：%1秒")));
    QStringList missing;
    // Checked in one direction only: a catalogue entry whose text is no longer in the sources is
    // no fault here.
    for (auto it = marked.begin(); it != marked.end(); ++it)
      if (!catalogue.contains(it.key())) missing << QString(it.key()).replace(QLatin1Char('\n'), QStringLiteral(" | "));
    QVERIFY2(missing.isEmpty(),
             qPrintable(QStringLiteral("not in the catalogue (run the update_translations target and translate):\n") +
                        missing.join(QLatin1Char('\n'))));
  }

  // The built catalogue at work: a log line with a variable part, as a sink
  // shows it, and Chinese when no language is chosen.
  void builtCatalogueTranslatesEngineLines() {
    Translations english;
    QVERIFY(english.Load(Language::English));
    const Text line = Text::Format(NR_TRANSLATE_NOOP("nrflash", "--> 结束升级，耗时：%1秒"), {Text::Value("0.412")});
    QCOMPARE(QString::fromStdString(line.Render(english.Lookup())), QStringLiteral("--> Programming finished in 0.412 s"));
    // The zeroed time is what gives the 00:00:00 in the line expected below.
    const LogEntry entry{std::tm{}, LogColour::Normal, line};
    QCOMPARE(QString::fromStdString(ShownLine(entry, english.Lookup())),
             QStringLiteral(" 00:00:00--> Programming finished in 0.412 s"));
    // A counted line takes the form that fits its count.
    for (const auto& [count, shown] : {std::pair{1LL, "--> Replay finished, 1 poll"}, {0LL, "--> Replay finished, 0 polls"},
                                       {97LL, "--> Replay finished, 97 polls"}}) {
      // English has one form for exactly 1 and another for everything else, so 0 takes "polls"
      // just as 97 does.
      const Text polls = Text::Counted(NR_TRANSLATE_N_NOOP("nrflash", "--> 回放结束，共 %n 次轮询"), count);
      QCOMPARE(QString::fromStdString(polls.Render(english.Lookup())), QString::fromLatin1(shown));
      // Without a lookup the source text comes back, with the count still filled in.
      QCOMPARE(QString::fromStdString(polls.str()), QStringLiteral("--> 回放结束，共 %1 次轮询").arg(count));
    }
    Translations chinese;
    QVERIFY(chinese.Load(Language::Chinese));  // Qt's own Chinese catalogue is installed
    QCOMPARE(ShownLine(entry, chinese.Lookup()), entry.Line());

    // Installed, Chinese also turns Qt's own buttons and dialogs Chinese.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    chinese.Install(*QCoreApplication::instance());
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    QCOMPARE(QCoreApplication::translate("QFileDialog", "&Open"), QStringLiteral("打开(&O)"));
  }
};

}  // namespace nrflash

// Creates a QCoreApplication, which the Install call above needs, but no GUI, so the test runs
// without a display.
QTEST_GUILESS_MAIN(nrflash::CatalogueTest)
#include "CatalogueTest.moc"
