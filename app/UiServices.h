// SPDX-License-Identifier: MIT
// The window's ways to ask the user: message boxes and the file dialog. The
// window uses the Qt ones; tests hand in recorders.
#pragma once

#include <QString>
#include <QWidget>

#include "core/Notifier.h"

namespace nrflash {

class FileChooser {
 public:
  virtual ~FileChooser() = default;
  // The chosen file, or an empty string when the user cancelled.
  virtual QString ChooseFile(const QString& folder) = 0;
  // The chosen folder, or an empty string when the user cancelled.
  virtual QString ChooseFolder(const QString& start) = 0;
  // A file to write, starting from `suggested`, of the kind `filter` names
  // ("CSV (*.csv)"); an empty string when the user cancelled.
  virtual QString ChooseSaveFile(const QString& suggested, const QString& filter) {
    (void)suggested;
    (void)filter;
    return {};
  }
};

// QMessageBox with an OK button, window-modal; ShowMessage returns at once.
// Texts are shown in the language of `lookup` (empty: as written).
class MessageBoxNotifier final : public Notifier {
 public:
  explicit MessageBoxNotifier(QWidget* parent, TextLookup lookup = {}) : parent_(parent), lookup_(std::move(lookup)) {}
  void ShowMessage(const Text& text, const Text& caption) override;

 private:
  QWidget* parent_;
  TextLookup lookup_;
};

// QFileDialog for HEX and BIN files.
class DialogFileChooser final : public FileChooser {
 public:
  explicit DialogFileChooser(QWidget* parent) : parent_(parent) {}
  QString ChooseFile(const QString& folder) override;
  QString ChooseFolder(const QString& start) override;
  QString ChooseSaveFile(const QString& suggested, const QString& filter) override;

 private:
  QWidget* parent_;
};

}  // namespace nrflash
