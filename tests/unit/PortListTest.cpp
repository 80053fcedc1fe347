// SPDX-License-Identifier: MIT
#include "serial/PortList.h"

#include <gtest/gtest.h>

namespace nrflash {
namespace {

// Checks how serial ports are named, described, sorted, capped and offered in a drop-down box.
// PortList takes its ports from a callable, so the tests script an enumeration and change it later
// through captured variables. The fake box holds the rows PortList writes and the row a test
// selects, which SelectionChange reads back into PortIndex and PortNumber. After the first fill,
// MarkStale has to be called before DropDown or SelectionChange rebuilds the rows.
struct FakeCombo : PortCombo {
  std::vector<std::string> items;
  int selected = -1;
  void Clear() override {
    items.clear();
    selected = -1;
  }
  void Add(const std::string& name) override { items.push_back(name); }
  // A row past the end selects nothing, so selecting row 0 of an empty box leaves -1.
  void Select(int row) override { selected = row < static_cast<int>(items.size()) ? row : -1; }
  int SelectedRow() const override { return selected; }
};

// Leaves the port name empty, so the name has to be worked out from the friendly name.
SSerInfo Windows(const std::string& friendly) { return SSerInfo{"", "", friendly, true, ""}; }

TEST(PortList, NamesFromFriendlyNamesAndTheirNumbers) {
  EXPECT_EQ(PortNameOf(Windows("USB-SERIAL CH340 (COM3)")), "COM3");
  // "COM" occurs twice here; the name comes from the one at the end, not from the word in the
  // description.
  EXPECT_EQ(PortNameOf(Windows("USB COM Adapter (COM7)")), "COM7");
  EXPECT_EQ(PortNameOf(Windows("COM12)")), "COM12");
  EXPECT_EQ(PortNameOf(SSerInfo{"/dev/ttyUSB0", "ttyUSB0", "CP2102 (ttyUSB0)", true, ""}), "ttyUSB0");
  EXPECT_EQ(PortNumberOf("COM12"), 12);
  EXPECT_EQ(PortNumberOf("COM9"), 9);
  // Without digits after "COM" the number is 0, as it is for a name that lacks the prefix.
  EXPECT_EQ(PortNumberOf("COM"), 0);
  EXPECT_EQ(PortNumberOf("ttyUSB0"), 0);
}

TEST(PortList, CompletionFillsDescriptionsFromFriendlyNames) {
  std::vector<SSerInfo> ports{Windows("USB-SERIAL CH340 (COM3)"), Windows("Odd (COM4) port"),
                              SSerInfo{"", "COM5", "", false, ""}};
  CompletePortInfo(ports);
  EXPECT_EQ(ports[0].PortDescription, "USB-SERIAL CH340");
  EXPECT_EQ(ports[1].PortDescription, "Odd (COM4) port");  // ")" is not the last character
  EXPECT_EQ(ports[2].FriendlyName, "COM5");
  EXPECT_EQ(ports[2].PortDescription, "COM5");
}

TEST(PortList, SortedShorterFirstAndCappedAt256) {
  PortList list([] {
    // A plain text sort would put COM10 and COM12 before COM3; comparing lengths first gives the
    // numeric order.
    return PortEnumeration{{Windows("A (COM10)"), Windows("B (COM3)"), Windows("C (COM12)"), Windows("D (COM4)")}, ""};
  });
  EXPECT_EQ(list.RefreshPortList(), 4);
  EXPECT_EQ(list.PortNames(), (std::vector<std::string>{"COM3", "COM4", "COM10", "COM12"}));
  EXPECT_EQ(list.Ports()[0].PortDescription, "B");  // the details travel with their name

  PortList many([] {
    PortEnumeration e;
    for (int i = 0; i < 300; ++i) e.ports.push_back(SSerInfo{"", "COM" + std::to_string(i + 1), "", false, ""});
    return e;
  });
  EXPECT_EQ(many.RefreshPortList(), 256);
  EXPECT_EQ(many.PortNames().back(), "COM256");
}

TEST(PortList, EnumerationErrorKeepsTheList) {
  bool fail = false;
  PortList list([&] {
    // Captured by reference, so the same list can succeed once and then fail.
    if (fail) return PortEnumeration{{}, "enumeration failed"};
    return PortEnumeration{{Windows("X (COM3)")}, ""};
  });
  ASSERT_EQ(list.RefreshPortList(), 1);
  fail = true;
  // The count is that of the kept list, so a failure shows in LastError and not in the return
  // value.
  EXPECT_EQ(list.RefreshPortList(), 1);
  EXPECT_EQ(list.LastError(), "enumeration failed");
}

TEST(PortList, ComboProcedures) {
  std::vector<SSerInfo> present{Windows("A (COM4)"), Windows("B (COM3)")};
  PortList list([&] { return PortEnumeration{present, ""}; });
  FakeCombo combo;

  list.InitialFill(combo);
  EXPECT_EQ(combo.items, (std::vector<std::string>{"COM3", "COM4"}));
  EXPECT_EQ(combo.selected, 0);
  EXPECT_EQ(list.PortNumber, 3);

  combo.Select(1);
  // The box does not notify the list by itself; this call makes it read the selected row.
  list.SelectionChange(combo);
  EXPECT_EQ(list.PortNumber, 4);
  EXPECT_EQ(list.PortIndex, 1);
  EXPECT_EQ(list.SelectedPortName(), "COM4");

  // Not stale: a drop-down leaves the box alone even if ports changed.
  present.push_back(Windows("C (COM10)"));
  list.DropDown(combo);
  EXPECT_EQ(combo.items.size(), 2u);

  // A device came or went: the next drop-down rebuilds and selects row 0,
  // keeping the port number until a row is chosen.
  present.erase(present.begin());
  list.MarkStale();
  list.DropDown(combo);
  EXPECT_EQ(combo.items, (std::vector<std::string>{"COM3", "COM10"}));
  EXPECT_EQ(combo.selected, 0);
  EXPECT_FALSE(list.PortListStale);
  EXPECT_EQ(list.PortNumber, 4);

  // A selection on a stale list rebuilds it first.
  present.push_back(Windows("D (COM2)"));
  list.MarkStale();
  combo.Select(1);
  // Row 1 was COM10, but the rebuild puts COM2 on top and selects row 0, so the earlier choice is
  // dropped and the number becomes 2.
  list.SelectionChange(combo);
  EXPECT_EQ(combo.items, (std::vector<std::string>{"COM2", "COM3", "COM10"}));
  EXPECT_EQ(list.PortIndex, 0);
  EXPECT_EQ(list.PortNumber, 2);
}

TEST(PortList, NoPortsGiveNumberZero) {
  PortList list([] { return PortEnumeration{}; });
  FakeCombo combo;
  list.InitialFill(combo);
  EXPECT_EQ(list.PortCount, 0);
  EXPECT_EQ(list.PortNumber, 0);
  EXPECT_TRUE(combo.items.empty());
  EXPECT_EQ(list.SelectedPortName(), "");
}

}  // namespace
}  // namespace nrflash
