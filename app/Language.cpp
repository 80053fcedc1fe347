#include "app/Language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <cstdlib>

namespace nrflash {

std::optional<Language> LanguageNamed(std::string_view name) {
  const QString n = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).trimmed().toLower();
  auto is = [&](const char* code, const char* word) {
    const QString c = QString::fromLatin1(code);
    return n == c || n.startsWith(c + QLatin1Char('_')) || n.startsWith(c + QLatin1Char('-')) ||
           n.startsWith(c + QLatin1Char('.')) || n == QLatin1String(word);
  };
  if (is("en", "english")) return Language::English;
  if (is("zh", "chinese")) return Language::Chinese;
  return std::nullopt;
}

Language LanguageFromEnvironment(bool followLocale) {
  auto asked = [](const char* variable) -> std::optional<Language> {
    const char* value = std::getenv(variable);
    if (!value || !*value) return std::nullopt;
    std::string_view v(value);
    v = v.substr(0, v.find(':'));  // LANGUAGE is a list; its first entry wins
    return LanguageNamed(v);
  };
  if (auto l = asked("NRFLASH_LANG")) return *l;
  if (!followLocale) return Language::Chinese;
  if (auto l = asked("LANGUAGE")) return *l;
  if (auto l = asked("LANG")) return *l;
  return Language::Chinese;
}

bool Translations::Load(Language language) {
  language_ = language;
  bool complete = true;
  if (language == Language::English) {
    ownLoaded_ = own_.load(QStringLiteral(":/i18n/nrflash_en.qm"));
    complete = ownLoaded_;
  } else {
    qtLoaded_ = qt_.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    complete = qtLoaded_;
  }
  return complete;
}

void Translations::Install(QCoreApplication& app) {
  if (qtLoaded_) app.installTranslator(&qt_);
  if (ownLoaded_) app.installTranslator(&own_);
  QLocale::setDefault(language_ == Language::English ? QLocale(QLocale::English, QLocale::UnitedStates)
                                                     : QLocale(QLocale::Chinese, QLocale::China));
}

TextLookup Translations::Lookup() const {
  if (language_ == Language::Chinese || !ownLoaded_) return {};
  const QTranslator* catalogue = &own_;
  return TextLookup(
      [catalogue](const std::string& source) {
        const QString found = catalogue->translate(kTextContext, source.c_str());
        return found.isEmpty() ? source : found.toStdString();
      },
      [catalogue](const std::string& source, long long count) {
        const QString found = catalogue->translate(kTextContext, source.c_str(), nullptr, static_cast<int>(count));
        return found.isEmpty() ? source : found.toStdString();
      });
}

QString Shown(const Text& text, const TextLookup& lookup) { return QString::fromStdString(text.Render(lookup)); }

}  // namespace nrflash
