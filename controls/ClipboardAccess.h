// SPDX-License-Identifier: MIT
// The clipboard as the controls see it. The window uses the system
// clipboard; a test may hand a control its own recorder instead.
#pragma once

class QMimeData;

namespace nrflash {

class ClipboardAccess {
 public:
  virtual ~ClipboardAccess() = default;
  // What the clipboard holds now; may be null. Owned by the clipboard.
  virtual const QMimeData* MimeData() const = 0;
  // Replaces the clipboard contents; takes ownership of `data`.
  virtual void SetMimeData(QMimeData* data) = 0;
};

// QGuiApplication::clipboard(), the clipboard of the desktop session.
class SystemClipboard final : public ClipboardAccess {
 public:
  const QMimeData* MimeData() const override;
  void SetMimeData(QMimeData* data) override;
};

}  // namespace nrflash
