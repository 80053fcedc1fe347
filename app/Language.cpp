// SPDX-License-Identifier: MIT
#include "app/Language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

namespace nrflash {

// Language_ is set even when the catalogue fails to load, so a false result still leaves a usable
// object whose texts stay as written. Run it before Install and Lookup, which read the flags set
// here.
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
  // The application keeps only pointers to these member translators, so this object must live as
  // long as their texts are wanted.
  if (qtLoaded_) app.installTranslator(&qt_);
  if (ownLoaded_) app.installTranslator(&own_);
  QLocale::setDefault(language_ == Language::English ? QLocale(QLocale::English, QLocale::UnitedStates)
                                                     : QLocale(QLocale::Chinese, QLocale::China));
}

TextLookup Translations::Lookup() const {
  // English without its catalogue also gets the empty lookup, so engine texts then appear in
  // Chinese.
  if (language_ == Language::Chinese || !ownLoaded_) return {};
  // The lambdas capture this pointer into the object, so no lookup may be used after it is
  // destroyed.
  const QTranslator* catalogue = &own_;
  return TextLookup(
      [catalogue](const std::string& source) {
        const QString found = catalogue->translate(kTextContext, source.c_str());
        // A text with no catalogue entry comes back empty and is shown as written.
        return found.isEmpty() ? source : found.toStdString();
      },
      [catalogue](const std::string& source, long long count) {
        // The count selects the plural form; it is narrowed to int because QTranslator takes one.
        const QString found = catalogue->translate(kTextContext, source.c_str(), nullptr, static_cast<int>(count));
        return found.isEmpty() ? source : found.toStdString();
      });
}

QString Shown(const Text& text, const TextLookup& lookup) { return QString::fromStdString(text.Render(lookup)); }

}  // namespace nrflash
