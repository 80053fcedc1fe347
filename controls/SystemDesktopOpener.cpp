// SPDX-License-Identifier: MIT
#include "controls/SystemDesktopOpener.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace nrflash {

void SystemDesktopOpener::Open(const std::string& utf8Target) {
  const QString target = QString::fromStdString(utf8Target);
  // An existing file or an absolute path is a local file, even when its name
  // looks like a host ("blink.hex"); anything else is read as the user would
  // type it into a browser ("www.x.org" becomes http://www.x.org).
  const QFileInfo file(target);
  const QUrl url = QDir::isAbsolutePath(target) || file.exists() ? QUrl::fromLocalFile(file.absoluteFilePath())
                                                                   : QUrl::fromUserInput(target);
  if (url.isValid()) QDesktopServices::openUrl(url);
}

}  // namespace nrflash
