// SPDX-License-Identifier: MIT
#include "app/SerialNumberSettings.h"

#include <algorithm>

namespace nrflash {

// Loads and saves the serial-number settings under matching keys, so a key renamed in one method
// must be renamed in the other. Load replaces missing or unusable values with defaults or the
// nearest allowed ones, while Save writes the fields as they stand. The format is stored by name,
// so its meaning does not hang on enum values.
SerialNumberSettings SerialNumberSettings::Load(const QSettings& settings) {
  SerialNumberSettings s;
  s.enabled = settings.value(QStringLiteral("serial/enabled"), false).toBool();
  s.layout.address = settings.value(QStringLiteral("serial/address"), 0).toUInt();
  // A stored 0, or text that is no number, ends as 1; too large a width ends as kMaxSerialWidth.
  s.layout.width = std::clamp(settings.value(QStringLiteral("serial/width"), 4).toInt(), 1, kMaxSerialWidth);
  s.layout.format = SerialFormatNamed(settings.value(QStringLiteral("serial/format"), QStringLiteral("le"))
                                          .toString()
                                          .toStdString())
                        .value_or(SerialFormat::Le);
  s.start = settings.value(QStringLiteral("serial/start"), 1).toULongLong();
  // A stored 0 becomes 1, as numbers would otherwise not advance.
  s.step = std::max<qulonglong>(1, settings.value(QStringLiteral("serial/step"), 1).toULongLong());
  s.counterFile = settings.value(QStringLiteral("serial/counter")).toString();
  s.overwrite = settings.value(QStringLiteral("serial/overwrite"), false).toBool();
  return s;
}

void SerialNumberSettings::Save(QSettings& settings) const {
  settings.setValue(QStringLiteral("serial/enabled"), enabled);
  settings.setValue(QStringLiteral("serial/address"), layout.address);
  settings.setValue(QStringLiteral("serial/width"), layout.width);
  settings.setValue(QStringLiteral("serial/format"), QString::fromLatin1(SerialFormatName(layout.format)));
  // std::uint64_t is unsigned long on some platforms, which QVariant has no constructor for; hence
  // the cast.
  settings.setValue(QStringLiteral("serial/start"), qulonglong(start));
  settings.setValue(QStringLiteral("serial/step"), qulonglong(step));
  settings.setValue(QStringLiteral("serial/counter"), counterFile);
  settings.setValue(QStringLiteral("serial/overwrite"), overwrite);
}

}  // namespace nrflash
