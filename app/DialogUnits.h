#pragma once

#include <QFont>
#include <QRect>

namespace nrflash {

// Dialog units: positions given in quarters of the font's average character
// width and eighths of its height, so the layout scales with the font as a
// dialog template does.
class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font);

  int X(int units) const { return (units * baseX_ + 2) / 4; }
  int Y(int units) const { return (units * baseY_ + 4) / 8; }
  QRect Rect(int x, int y, int w, int h) const { return QRect(X(x), Y(y), X(w), Y(h)); }

 private:
  int baseX_;
  int baseY_;
};

}  // namespace nrflash
