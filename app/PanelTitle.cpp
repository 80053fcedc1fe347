// SPDX-License-Identifier: MIT
#include "app/PanelTitle.h"

#include <QFont>
#include <QPalette>

namespace nrflash {

// Builds a title label at a fixed place in its parent. QLabel paints the palette's background only
// with auto-fill on, so the colours need that call. A non-null parent owns and deletes the label.
QLabel* MakePanelTitle(const QString& text, const QRect& geometry, QWidget* parent) {
  auto* title = new QLabel(text, parent);
  title->setGeometry(geometry);
  title->setAlignment(Qt::AlignCenter);
  title->setAutoFillBackground(true);
  QPalette palette = title->palette();
  palette.setColor(QPalette::Window, QColor(125, 125, 255));
  palette.setColor(QPalette::WindowText, QColor(255, 255, 0));
  title->setPalette(palette);
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(16);
  font.setWeight(QFont::DemiBold);
  title->setFont(font);
  return title;
}

}  // namespace nrflash
