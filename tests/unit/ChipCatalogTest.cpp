// SPDX-License-Identifier: MIT
#include "core/ChipCatalog.h"

#include <gtest/gtest.h>

namespace nrflash {
namespace {

// Pins the chip catalogue to a hand-written table: the first test walks kRows in step with
// ChipCatalog(), so the order of the models counts as well as their values. The lookups by code,
// command and name are held to the same entries. The remaining tests cover what the lookups return
// for unknown keys, the default chip, and a code outside the known capacities.
struct Row {
  const char* name;
  ChipCode code;
  std::uint32_t capacity;
  int series;
  int command;
  std::uint16_t word;
};

// The catalogue as the product sheet lists it, in menu order.
constexpr Row kRows[] = {
    {"NR7QKM1003", 0x0417, 0x2000, 4, 32833, 0xE808}, {"NR7QKM1004", 0x0418, 0x2000, 4, 32834, 0xE608},
    {"NR7QKM1005", 0x0419, 0x2000, 4, 32873, 0xEA08}, {"NR7QKM1006", 0x031A, 0x2000, 3, 32835, 0xC808},
    {"NR7QKM1007", 0x031B, 0x2000, 3, 32836, 0xC608}, {"NR7QKM1008", 0x031C, 0x2000, 3, 32837, 0xC408},
    {"NR7QKM1009", 0x031D, 0x2000, 3, 32838, 0xC508}, {"NR7QKM1010", 0x131E, 0x4000, 3, 32874, 0xC410},
    {"NR7QKM1011", 0x131F, 0x4000, 3, 32875, 0xC510}, {"NR7QKM1012", 0x0320, 0x2000, 3, 32839, 0xC208},
    {"NR7QKM1013", 0x0321, 0x2000, 3, 32840, 0xC308}, {"NR7QKM1014", 0x2322, 0x8000, 3, 32841, 0xC220},
    {"NR7QKM1015", 0x2323, 0x8000, 3, 32842, 0xC320}, {"NR7QKM1016", 0x0224, 0x2000, 2, 32871, 0xA108},
    {"NR7QKM1017", 0x1225, 0x4000, 2, 32844, 0xA110}, {"NR7QKM1018", 0x2226, 0x8000, 2, 32845, 0xA120},
    {"NR7QKM1019", 0x0227, 0x2000, 2, 32846, 0xA008}, {"NR7QKM1020", 0x1228, 0x4000, 2, 32847, 0xA010},
    {"NR7QKM1021", 0x2229, 0x8000, 2, 32848, 0xA020},
};

TEST(ChipCatalog, EveryModelAsListedAndFoundEveryWay) {
  auto catalog = ChipCatalog();
  // Must be an ASSERT: the loop indexes kRows by the catalogue's size and would run past its end
  // if the catalogue were longer.
  ASSERT_EQ(catalog.size(), std::size(kRows));
  for (std::size_t i = 0; i < catalog.size(); ++i) {
    const Row& row = kRows[i];
    const ChipModel& m = catalog[i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(m.DisplayName, row.name);
    EXPECT_EQ(m.code, row.code);
    EXPECT_EQ(m.command, row.command);
    EXPECT_EQ(m.IspModelWord, row.word);
    EXPECT_EQ(m.ProgrammerModelWord, row.word);
    // Capacity and series come from the code alone: 0x131E has top digit 1 for 0x4000 bytes and
    // next digit 3 for series 3.
    EXPECT_EQ(FlashCapacityOf(m.code), row.capacity);
    EXPECT_EQ(ChipSeriesOf(m.code), row.series);
    // The low byte of the model word is the flash size in KB.
    EXPECT_EQ(m.IspModelWord & 0xFF, row.capacity / 1024);
    // Compares addresses, so the lookup has to return the catalogue's own entry and not a copy.
    EXPECT_EQ(FindChipByCode(row.code), &m);
    EXPECT_EQ(FindChipByCommand(row.command), &m);
    EXPECT_EQ(FindChipByName(row.name), &m);
  }
}

TEST(ChipCatalog, LookupsByNameIgnoreCaseAndRejectStrangers) {
  ASSERT_NE(FindChipByName("nr7qkm1014"), nullptr);
  EXPECT_EQ(FindChipByName("nr7qkm1014")->code, 0x2322);
  // A trailing space or a mere prefix is no match: the full name has to agree.
  EXPECT_EQ(FindChipByName("NR7QKM1014 "), nullptr);
  EXPECT_EQ(FindChipByName("NR7QKM10"), nullptr);
  EXPECT_EQ(FindChipByName(""), nullptr);
  EXPECT_EQ(FindChipByCode(0x0416), nullptr);
  EXPECT_EQ(FindChipByCommand(32843), nullptr);  // a gap in the command numbers
}

TEST(ChipCatalog, DefaultIsNR7QKM1003AndUnknownClassHasNoCapacity) {
  ASSERT_NE(FindChipByCode(kDefaultChipCode), nullptr);
  EXPECT_EQ(FindChipByCode(kDefaultChipCode)->DisplayName, "NR7QKM1003");
  // No model in the table has a code with top digit 3, and the answer for it is 0.
  EXPECT_EQ(FlashCapacityOf(0x3322), 0u);
}

}  // namespace
}  // namespace nrflash
