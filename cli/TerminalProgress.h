// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>

namespace nrflash::cli {

// A one-line progress bar under the log lines, drawn only on a terminal
// that can move its cursor (CursorControl), and never wider than it: the
// width is read on every draw, so a resized terminal gets a bar that fits.
class TerminalProgress {
 public:
  TerminalProgress(std::FILE* out, bool enabled) : out_(out), enabled_(enabled) {}

  void SetRange(int low, int high);
  void SetPosition(int position);
  // Log lines are printed between Hide() and Show().
  void Hide();
  void Show();

 private:
  void Draw();

  std::FILE* out_;
  bool enabled_;
  bool visible_ = false;
  int low_ = 0, high_ = 100, position_ = 0;
};

}  // namespace nrflash::cli
