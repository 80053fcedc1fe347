// SPDX-License-Identifier: MIT
#include "controls/CWriteBuffDlg.h"

#include <algorithm>
#include <vector>

#include <QFontMetrics>
#include <QVBoxLayout>

namespace nrflash {

namespace {

// The page is 631 x 308 dialog units: a quarter of the average character
// width across, an eighth of the line height down.
constexpr int kPageWidthDlu = 631;
constexpr int kPageHeightDlu = 308;

}  // namespace

CWriteBuffDlg::CWriteBuffDlg(QWidget* parent) : QWidget(parent), hexEdit_(new CHexEditBase(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, kBottomGap);
  layout->setSpacing(0);
  layout->addWidget(hexEdit_);
  setFocusProxy(hexEdit_);
  ShowBlankImage(kBlankImageSize);
}

void CWriteBuffDlg::ApplyViewSettings() {
  hexEdit_->SetAddressDigits(5);
  hexEdit_->SetShowAddress(true);
  hexEdit_->SetBytesPerRow(16);
  hexEdit_->SetShowAscii(true);
}

void CWriteBuffDlg::ShowBlankImage(std::uint32_t capacity) {
  ApplyViewSettings();
  const std::vector<std::uint8_t> erased(std::min(capacity, kBlankImageSize), 0xFF);
  hexEdit_->SetData(erased);
}

void CWriteBuffDlg::SetImage(std::span<const std::uint8_t> image) { hexEdit_->SetData(image); }

QSize CWriteBuffDlg::sizeHint() const {
  const QFontMetrics metrics(font());
  return QSize(kPageWidthDlu * metrics.averageCharWidth() / 4, kPageHeightDlu * metrics.height() / 8);
}

}  // namespace nrflash
