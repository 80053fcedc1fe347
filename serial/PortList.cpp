// SPDX-License-Identifier: MIT
#include "serial/PortList.h"

#include <algorithm>
#include <charconv>
#include <numeric>

namespace nrflash {

// Turns what the enumerator reports into a sorted list of ports and keeps a combo box in step with
// it. RefreshPortList completes, cuts, names and sorts the entries, keeping names_ and ports_
// parallel so that one row number serves both. InitialFill and DropDown store its count in
// PortCount, the bound for later row checks. MarkStale only raises a flag; the rebuild waits for
// DropDown, which SelectionChange also calls.
void CompletePortInfo(std::vector<SSerInfo>& ports) {
  for (SSerInfo& p : ports) {
    if (p.FriendlyName.empty()) p.FriendlyName = p.PortName;
    if (!p.PortDescription.empty()) continue;
    p.PortDescription = p.FriendlyName;
    const std::size_t paren = p.PortDescription.find(" (");
    const std::size_t close = p.PortDescription.find(')');
    // Cut only when the first closing parenthesis ends the text: "A (B) (COM3)" stays whole.
    if (paren != std::string::npos && paren > 0 && close == p.PortDescription.size() - 1)
      p.PortDescription.resize(paren);
  }
}

std::string PortNameOf(const SSerInfo& port) {
  if (!port.PortName.empty()) return port.PortName;
  const std::string& f = port.FriendlyName;
  if (f.empty()) return {};
  const std::size_t start = f.starts_with("COM") ? 0 : f.rfind("COM");
  if (start == std::string::npos) return f;
  // In "USB-SERIAL CH340 (COM3)" start is 18 and the size 23, so 4 characters are taken: "COM3".
  return f.substr(start, f.size() - 1 - start);  // without the closing parenthesis
}

bool PortNameBefore(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

int PortNumberOf(std::string_view name) {
  if (name.size() <= 3 || !name.starts_with("COM")) return 0;
  int n = 0;
  const std::string_view digits = name.substr(3);
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // A number too large for int, as in COM99999999999, is an error here and gives 0.
  return ec == std::errc() ? n : 0;
}

PortList::PortList(PortEnumerator enumerate) : enumerate_(std::move(enumerate)) {}

int PortList::RefreshPortList() {
  PortEnumeration found = enumerate_();
  if (!found.error.empty()) {
    error_ = std::move(found.error);
    // The old count matches the names kept, so callers can refill the box from the previous list.
    return static_cast<int>(names_.size());
  }
  error_.clear();
  CompletePortInfo(found.ports);
  // Cut before sorting, so the enumerator's order decides which ports are kept.
  if (found.ports.size() > kMaxPorts) found.ports.resize(kMaxPorts);

  std::vector<std::string> names;
  for (const SSerInfo& p : found.ports) names.push_back(PortNameOf(p));
  std::vector<std::size_t> order(names.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Sorts indices, so the same order can be applied to names and ports alike; equal names keep the
  // enumerator's order.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return PortNameBefore(names[a], names[b]); });
  names_.clear();
  ports_.clear();
  for (std::size_t i : order) {
    names_.push_back(names[i]);
    ports_.push_back(found.ports[i]);
  }
  return static_cast<int>(names_.size());
}

void PortList::AddNames(PortCombo& combo) const {
  for (int i = 0; i < PortCount; ++i) combo.Add(names_[static_cast<std::size_t>(i)]);
}

void PortList::InitialFill(PortCombo& combo) {
  PortCount = RefreshPortList();
  AddNames(combo);
  PortNumber = PortCount > 0 ? PortNumberOf(names_.front()) : 0;
  combo.Select(PortIndex);
}

void PortList::DropDown(PortCombo& combo) {
  if (!PortListStale) return;
  combo.Clear();
  PortCount = RefreshPortList();
  AddNames(combo);
  combo.Select(0);
  PortListStale = false;
}

void PortList::SelectionChange(PortCombo& combo) {
  // Comes first, so that the row read next belongs to the box as refilled.
  DropDown(combo);
  const int row = combo.SelectedRow();
  if (row < 0 || row >= PortCount) return;
  PortNumber = PortNumberOf(names_[static_cast<std::size_t>(row)]);
  PortIndex = row;
}

const SSerInfo* PortList::SelectedPort() const {
  if (PortIndex < 0 || PortIndex >= PortCount) return nullptr;
  // Points into ports_, so the next successful refresh makes it invalid.
  return &ports_[static_cast<std::size_t>(PortIndex)];
}

std::string PortList::SelectedPortName() const {
  const SSerInfo* p = SelectedPort();
  return p ? names_[static_cast<std::size_t>(PortIndex)] : std::string{};
}

}  // namespace nrflash
