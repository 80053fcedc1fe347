// The desktop's "open": a link or a file handed to the default application.
// Controls and the window take a DesktopOpener, so that tests can record
// what would be opened instead of starting a browser.
#pragma once

#include <QString>

namespace nrflash {

// Opening a link or a file with the desktop's default application.
class DesktopOpener {
 public:
  virtual ~DesktopOpener() = default;
  virtual void Open(const QString& target) = 0;
};

// QDesktopServices::openUrl (a plain path is opened as a local file).
class SystemDesktopOpener final : public DesktopOpener {
 public:
  void Open(const QString& target) override;
};

}  // namespace nrflash
