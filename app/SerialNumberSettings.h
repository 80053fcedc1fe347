// SPDX-License-Identifier: MIT
// The window's serial-number settings for 连续编程, kept in the settings file
// under "serial/": the same choices as nrflash-cli station --serial.
#pragma once

#include <QSettings>
#include <QString>
#include <cstdint>

#include "isp/SerialNumbers.h"

namespace nrflash {

struct SerialNumberSettings {
  bool enabled = false;
  SerialLayout layout;          // address, width, format
  std::uint64_t start = 1;      // when the counter file is made
  std::uint64_t step = 1;
  QString counterFile;          // the counter; required when enabled
  bool overwrite = false;       // over data of the file

  static SerialNumberSettings Load(const QSettings& settings);
  void Save(QSettings& settings) const;
};

}  // namespace nrflash
