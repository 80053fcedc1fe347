// The language the tool speaks. Its texts are written in Chinese, which is
// the default; English comes from the catalogue built from
// translations/nrflash_en.ts. Needs only QtCore, so the command-line tool
// uses it too.
#pragma once

#include <QString>
#include <QTranslator>
#include <optional>
#include <string_view>

#include "core/Text.h"

class QCoreApplication;

namespace nrflash {

enum class Language { Chinese, English };

// "en", "en_GB.UTF-8", "English" -> English; "zh", "zh_CN.UTF-8", "Chinese"
// -> Chinese; anything else -> nothing.
std::optional<Language> LanguageNamed(std::string_view name);

// The language the environment asks for: NRFLASH_LANG, else (when
// `followLocale`, as the window does) the first entry of LANGUAGE, else
// LANG. Chinese unless one of them asks for English.
Language LanguageFromEnvironment(bool followLocale);

// The catalogues of one language.
class Translations {
 public:
  // Loads this tool's catalogue for `language` and Qt's own for its dialogs
  // and buttons (Chinese: qtbase_zh_CN from Qt's translations folder;
  // English: Qt's own texts are English). False when a catalogue is missing.
  bool Load(Language language);
  // Makes QObject::tr() and Qt's dialogs use them, and sets the default
  // locale to the language's.
  void Install(QCoreApplication& app);

  Language CurrentLanguage() const { return language_; }
  // The lookup of engine texts; empty for Chinese, where texts stay as written.
  TextLookup Lookup() const;

 private:
  Language language_ = Language::Chinese;
  QTranslator own_;
  QTranslator qt_;
  bool ownLoaded_ = false;
  bool qtLoaded_ = false;
};

// `text` in the language of `lookup` (empty lookup: as written).
QString Shown(const Text& text, const TextLookup& lookup);

}  // namespace nrflash
