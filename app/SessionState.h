// SPDX-License-Identifier: MIT
// The tool's working state: what the user chose and what was loaded. One
// object owns it; the window, the panels and their operations read it from
// there.
#pragma once

#include <cstdint>
#include <string>

#include "core/ChipCatalog.h"
#include "core/Text.h"
#include "core/WorkMode.h"

namespace nrflash {

inline constexpr const char* kNoFileSelected = NR_TRANSLATE_NOOP("nrflash", "还没有选择文件");

struct SessionState {
  ChipCode SelectedChipCode = kDefaultChipCode;
  WorkMode mode = WorkMode::Isp;

  std::string FilePath = kNoFileSelected;  // UTF-8; the placeholder while none is selected
  bool FileIsHex = false;                  // the selected file read as Intel HEX at its last load
  std::string BrowseFolder;                // where the file dialog starts; empty: the home folder

  // Of the last successful load, as shown; they outlive a release of the
  // image. The image itself, and the jobs built from it, are the
  // workbench's.
  std::uint32_t ImageChecksum = 0;
  std::uint64_t DownloadLength = 0;
  std::uint32_t BlockCount = 0;
  std::uint32_t FlashCapacity = 0;

  // Link settings the ISP panel edits.
  int UpgradeBaudIndex = 0;  // 0 = AUTO
  int CalibrateRc = 1;

  // The programmer panel's burn-count limit; reset when programmer mode is entered.
  bool BurnLimitEnabled = false;
  std::uint32_t BurnLimit = 0;

  bool HasFile() const { return FilePath != kNoFileSelected; }
};

}  // namespace nrflash
