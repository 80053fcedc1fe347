// SPDX-License-Identifier: MIT
#include "core/ChipCatalog.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace nrflash {
namespace {

// Keeps the supported models in a constant table and answers queries about them. The lookups by
// code, name and command each hand a predicate to FindChip, which scans the table in order and
// returns a pointer into it, or null; the table has static storage, so the pointers stay valid.
// FlashCapacityOf and ChipSeriesOf work from the bits of the code alone and so also answer for
// codes outside the table.
constexpr std::array<ChipModel, 19> kCatalog{{
    {0x0417, "NR7QKM1003", 32833, 0xE808, 0xE808},
    {0x0418, "NR7QKM1004", 32834, 0xE608, 0xE608},
    {0x0419, "NR7QKM1005", 32873, 0xEA08, 0xEA08},
    {0x031A, "NR7QKM1006", 32835, 0xC808, 0xC808},
    {0x031B, "NR7QKM1007", 32836, 0xC608, 0xC608},
    {0x031C, "NR7QKM1008", 32837, 0xC408, 0xC408},
    {0x031D, "NR7QKM1009", 32838, 0xC508, 0xC508},
    {0x131E, "NR7QKM1010", 32874, 0xC410, 0xC410},
    {0x131F, "NR7QKM1011", 32875, 0xC510, 0xC510},
    {0x0320, "NR7QKM1012", 32839, 0xC208, 0xC208},
    {0x0321, "NR7QKM1013", 32840, 0xC308, 0xC308},
    {0x2322, "NR7QKM1014", 32841, 0xC220, 0xC220},
    {0x2323, "NR7QKM1015", 32842, 0xC320, 0xC320},
    {0x0224, "NR7QKM1016", 32871, 0xA108, 0xA108},
    {0x1225, "NR7QKM1017", 32844, 0xA110, 0xA110},
    {0x2226, "NR7QKM1018", 32845, 0xA120, 0xA120},
    {0x0227, "NR7QKM1019", 32846, 0xA008, 0xA008},
    {0x1228, "NR7QKM1020", 32847, 0xA010, 0xA010},
    {0x2229, "NR7QKM1021", 32848, 0xA020, 0xA020},
}};

// Ranges of different length are unequal, so a prefix of a name does not match. The parameters are
// unsigned char because std::tolower is undefined for negative values other than EOF, which a
// plain char can hold.
bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) {
    return std::tolower(x) == std::tolower(y);
  });
}

template <typename Pred>
const ChipModel* FindChip(Pred pred) {
  auto it = std::ranges::find_if(kCatalog, pred);
  return it == kCatalog.end() ? nullptr : &*it;
}

}  // namespace

std::span<const ChipModel> ChipCatalog() { return kCatalog; }

const ChipModel* FindChipByCode(ChipCode code) {
  return FindChip([code](const ChipModel& m) { return m.code == code; });
}

const ChipModel* FindChipByName(std::string_view name) {
  return FindChip([name](const ChipModel& m) { return SameIgnoringAsciiCase(m.DisplayName, name); });
}

const ChipModel* FindChipByCommand(int command) {
  return FindChip([command](const ChipModel& m) { return m.command == command; });
}

std::uint32_t FlashCapacityOf(ChipCode code) {
  // For 0x2322 the mask leaves 0x2000, which gives 0x8000 bytes: the 32 KB that the low byte 0x20
  // of its model words states.
  switch (code & 0xF000) {
    case 0x0000: return 0x2000;
    case 0x1000: return 0x4000;
    case 0x2000: return 0x8000;
    default: return 0;
  }
}

// 0x031A & 0x0F00 is 0x0300, shifted down to 3.
int ChipSeriesOf(ChipCode code) { return (code & 0x0F00) >> 8; }

std::string CheckChipModelName(std::string_view name) {
  if (FindChipByName(name) != nullptr) return {};
  return "unknown model '" + std::string(name) + "' (nrflash-cli models lists them)";
}

}  // namespace nrflash
