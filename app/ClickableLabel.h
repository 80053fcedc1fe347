#pragma once

#include <QLabel>
#include <QMouseEvent>

namespace nrflash {

// A label that reports clicks and double clicks (the checksum label).
class ClickableLabel : public QLabel {
  Q_OBJECT

 public:
  using QLabel::QLabel;

 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) emit clicked();
    QLabel::mousePressEvent(event);
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) emit clicked();
    QLabel::mouseDoubleClickEvent(event);
  }
};

}  // namespace nrflash
