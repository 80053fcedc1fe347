// SPDX-License-Identifier: MIT
#include "cli/TerminalProgress.h"

#include <algorithm>
#include <string>

#include "cli/ConsoleOutput.h"
#include "cli/TerminalFit.h"

namespace nrflash::cli {

void TerminalProgress::SetRange(int low, int high) {
  low_ = low;
  high_ = high;
  Draw();
}

void TerminalProgress::SetPosition(int position) {
  position_ = position;
  Draw();
}

void TerminalProgress::Hide() {
  if (!enabled_ || !visible_) return;
  WriteText(out_, "\r\x1b[2K");
}

void TerminalProgress::Show() {
  if (visible_) Draw();
}

void TerminalProgress::Draw() {
  if (!enabled_) return;
  visible_ = true;
  // "[bar] 100%" in at most the terminal's columns less one, so that the
  // line never wraps (a wrapped bar leaves its first part behind).
  const int columns = TerminalColumns(out_);
  const int width = columns > 0 ? std::min(40, columns - 8) : 40;
  const int span = std::max(1, high_ - low_);
  const int done = std::clamp(position_ - low_, 0, span);
  if (width < 4) {
    PrintText(out_, "\r\x1b[2K%3d%%", done * 100 / span);
    std::fflush(out_);
    return;
  }
  const int filled = done * width / span;
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(width - filled), '.');
  PrintText(out_, "\r\x1b[2K[%s] %3d%%", bar.c_str(), done * 100 / span);
  std::fflush(out_);
}

}  // namespace nrflash::cli
