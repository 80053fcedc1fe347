// SPDX-License-Identifier: MIT
// "序列号": the serial numbers 连续编程 writes, one per chip, as the
// command-line station's --serial does. Every field has its label for
// screen readers and a mnemonic; OK keeps the settings only when they can
// be used, and says what is wrong otherwise.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <functional>

#include "app/SerialNumberSettings.h"

namespace nrflash {

class SerialNumberDialog : public QDialog {
  Q_OBJECT

 public:
  // `chooseFile` asks for the counter file (empty: cancelled).
  SerialNumberDialog(const SerialNumberSettings& settings, std::function<QString(const QString&)> chooseFile,
                     QWidget* parent = nullptr);

  // What the dialog holds, once accepted.
  SerialNumberSettings Settings() const { return settings_; }

  // For tests and robots.
  QCheckBox& EnabledBox() { return *enabled_; }
  QLineEdit& AddressEdit() { return *address_; }
  QSpinBox& WidthBox() { return *width_; }
  QComboBox& FormatList() { return *format_; }
  QLineEdit& StartEdit() { return *start_; }
  QLineEdit& StepEdit() { return *step_; }
  QLineEdit& CounterEdit() { return *counter_; }
  QCheckBox& OverwriteBox() { return *overwrite_; }
  QLabel& ProblemLabel() { return *problem_; }

  void accept() override;

 private:
  // The fields as settings; an empty text when they can be used, else why not.
  QString Read(SerialNumberSettings& out) const;

  SerialNumberSettings settings_;
  std::function<QString(const QString&)> chooseFile_;
  QCheckBox* enabled_;
  QLineEdit* address_;
  QSpinBox* width_;
  QComboBox* format_;
  QLineEdit* start_;
  QLineEdit* step_;
  QLineEdit* counter_;
  QPushButton* browse_;
  QCheckBox* overwrite_;
  QLabel* problem_;
};

}  // namespace nrflash
