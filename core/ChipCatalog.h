// SPDX-License-Identifier: MIT
// The 19 chip models the tool supports.
//
// A ChipCode packs three things: the flash size class in bits 12-15
// (0 = 8 KB, 1 = 16 KB, 2 = 32 KB), the sub-series in bits 8-11 (2, 3 or 4)
// and a per-model index in bits 0-7. The model words sent to the chip and to
// the programmer carry the flash size in KB in the low byte and a model byte
// in the high byte; the low byte goes first on the wire.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nrflash {

using ChipCode = std::uint16_t;

struct ChipModel {
  ChipCode code;
  std::string_view DisplayName;
  int command;  // menu command that selects the model
  std::uint16_t IspModelWord;
  std::uint16_t ProgrammerModelWord;
};

// The model selected when the tool starts.
inline constexpr ChipCode kDefaultChipCode = 0x0417;  // NR7QKM1003

// All models, in menu order.
std::span<const ChipModel> ChipCatalog();

const ChipModel* FindChipByCode(ChipCode code);
// Case-insensitive match on the display name ("nr7qkm1014" finds NR7QKM1014).
const ChipModel* FindChipByName(std::string_view name);
const ChipModel* FindChipByCommand(int command);

// The check both command-line programs run on a model name: empty when the
// catalogue knows the name, else the message to show.
std::string CheckChipModelName(std::string_view name);

// Flash size in bytes for the code's capacity class: 0x2000, 0x4000 or
// 0x8000; 0 for a class no model has.
std::uint32_t FlashCapacityOf(ChipCode code);
// Sub-series from bits 8-11: 2, 3 or 4 for every catalogue model.
int ChipSeriesOf(ChipCode code);

}  // namespace nrflash
