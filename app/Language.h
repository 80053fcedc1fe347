// SPDX-License-Identifier: MIT
// The catalogues of the language the tool speaks (chosen in
// core/LanguageChoice.h). Its texts are written in Chinese, which is the
// default; English comes from the catalogue built from
// translations/nrflash_en.ts. Needs only QtCore, so the command-line tool
// uses it too.
#pragma once

#include <QString>
#include <QTranslator>
#include <optional>
#include <string_view>

#include "core/LanguageChoice.h"
#include "core/Text.h"

class QCoreApplication;

namespace nrflash {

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
