// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>
#include <QRect>
#include <QString>

namespace nrflash {

// The title box every mode panel opens with: yellow on blue, Arial 16 px
// semi-bold, centred.
QLabel* MakePanelTitle(const QString& text, const QRect& geometry, QWidget* parent);

}  // namespace nrflash
