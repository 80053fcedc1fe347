// SPDX-License-Identifier: MIT
// CWriteBuffDlg: the "写缓存区" (write buffer) page, the firmware image that
// will be written, shown in one CHexEditBase.
//
// The page starts with 128 KB of 0xFF. The window hands it the loaded image
// (SetImage) or, when the chip model changes, an erased image of the model's
// flash size (ShowBlankImage). The view keeps its own copy: editing there
// never changes the loaded image.
#pragma once

#include <cstdint>
#include <span>

#include <QSize>
#include <QWidget>

#include "controls/CHexEditBase.h"

namespace nrflash {

class CWriteBuffDlg : public QWidget {
  Q_OBJECT

 public:
  // The erased image the page can show, and what it shows at start.
  static constexpr std::uint32_t kBlankImageSize = 0x20000;
  // The editor leaves this much of the page free below it.
  static constexpr int kBottomGap = 10;

  explicit CWriteBuffDlg(QWidget* parent = nullptr);

  CHexEditBase& HexEdit() { return *hexEdit_; }
  const CHexEditBase& HexEdit() const { return *hexEdit_; }

  // An erased (all 0xFF) image of `capacity` bytes, at most kBlankImageSize.
  void ShowBlankImage(std::uint32_t capacity);
  // A copy of `image`.
  void SetImage(std::span<const std::uint8_t> image);

  QSize sizeHint() const override;

 private:
  void ApplyViewSettings();

  CHexEditBase* hexEdit_;
};

}  // namespace nrflash
