// SPDX-License-Identifier: MIT
// The main window's "序列号" menu item: the dialog, and the settings it keeps.
#include <QDir>

#include "app/CVX81KX_UPGRADEDlg.h"
#include "app/SerialNumberDialog.h"

namespace nrflash {

// Runs the serial-number dialog on the stored settings and writes them back only when it is
// accepted, so cancelling leaves the store as it was. The file chooser is passed in as a callback,
// which proposes nrflash.serial in the home folder while the counter field is empty. A log line
// then tells what was stored.
void CVX81KX_UPGRADEDlg::EditSerialNumbers() {
  SerialNumberDialog dialog(SerialNumberSettings::Load(*services_.settings),
                            [this](const QString& current) {
                              return services_.files->ChooseSaveFile(
                                  current.isEmpty() ? QDir::home().filePath(QStringLiteral("nrflash.serial")) : current,
                                  tr("序列号计数文件 (*)"));
                            },
                            this);
  if (dialog.exec() != QDialog::Accepted) return;
  const SerialNumberSettings s = dialog.Settings();
  s.Save(*services_.settings);
  // Checked after saving, so switching the numbers off still keeps the other fields.
  if (!s.enabled) {
    Log(NR_TRANSLATE_NOOP("nrflash", "--> 连续编程不写入序列号"));
    return;
  }
  Log(Text::Format(NR_TRANSLATE_NOOP("nrflash", "--> 连续编程写入序列号：地址 0x%1，%2 字节，%3，计数文件 %4"),
                   {Text::Value(QString::number(s.layout.address, 16).toUpper().toStdString()),
                    Text::Value(std::to_string(s.layout.width)), Text::Value(SerialFormatName(s.layout.format)),
                    Text::Value(s.counterFile.toStdString())}));
}

}  // namespace nrflash
