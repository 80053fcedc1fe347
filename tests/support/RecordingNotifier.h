// SPDX-License-Identifier: MIT
// A notifier for window tests: keeps every message box's text instead of
// showing it.
#pragma once

#include <QString>
#include <QStringList>

#include "core/Notifier.h"

namespace nrflash {

struct RecordingNotifier : Notifier {
  QStringList messages;
  void ShowMessage(const Text& text, const Text&) override {
    messages << QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  }
};

}  // namespace nrflash
