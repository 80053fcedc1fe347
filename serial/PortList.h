// SPDX-License-Identifier: MIT
// The serial ports offered in the panels' port lists, and the three
// procedures that fill a port combo box, rebuild it after a device change
// and turn its selection into the port to open.
//
// Names are what the platform calls the ports (COM3 on Windows, ttyUSB0 on
// Linux), sorted shorter first and then in text order, so COM3 < COM4 <
// COM10. At most 256 are kept. A stale list (set when a serial device came
// or went) is rebuilt on the next drop-down or selection.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace nrflash {

struct SSerInfo {
  std::string DevicePath;       // where the port is opened (/dev/ttyUSB0, \\.\COM3)
  std::string PortName;         // ttyUSB0, COM3; may be empty when only the friendly name tells it
  std::string FriendlyName;     // e.g. "USB-SERIAL CH340 (COM3)"
  bool IsUsbDevice = false;
  std::string PortDescription;  // e.g. "USB-SERIAL CH340"
};

struct PortEnumeration {
  std::vector<SSerInfo> ports;
  std::string error;  // set when the system could not list the ports
};

using PortEnumerator = std::function<PortEnumeration()>;

inline constexpr std::size_t kMaxPorts = 256;

// Fills empty friendly names and descriptions from what is there: a
// friendly name "X (COM3)" gives the description "X".
void CompletePortInfo(std::vector<SSerInfo>& ports);

// The port's name: its PortName, or else the text from the last "COM" of
// the friendly name up to (not including) its closing parenthesis.
std::string PortNameOf(const SSerInfo& port);

// Shorter names first, then text order.
bool PortNameBefore(std::string_view a, std::string_view b);

// The number of a COMn name: COM12 gives 12; anything else gives 0.
int PortNumberOf(std::string_view name);

// What a panel's port combo box must offer. Implemented by the window's
// QComboBox and by tests.
class PortCombo {
 public:
  virtual ~PortCombo() = default;
  virtual void Clear() = 0;
  virtual void Add(const std::string& name) = 0;
  virtual void Select(int row) = 0;
  virtual int SelectedRow() const = 0;
};

class PortList {
 public:
  explicit PortList(PortEnumerator enumerate);

  // Rebuilds PortNames; returns the count. On an enumeration error nothing
  // changes and the error text is kept in LastError().
  int RefreshPortList();

  // When a panel opens: fill the box, take the first port's number, select
  // the stored row.
  void InitialFill(PortCombo& combo);
  // When the box drops down: rebuild only if the list went stale.
  void DropDown(PortCombo& combo);
  // When the user picks a row.
  void SelectionChange(PortCombo& combo);

  void MarkStale() { PortListStale = true; }

  // The port the link opens: the selected entry's name (empty when none).
  std::string SelectedPortName() const;
  const SSerInfo* SelectedPort() const;

  const std::vector<std::string>& PortNames() const { return names_; }
  const std::vector<SSerInfo>& Ports() const { return ports_; }
  const std::string& LastError() const { return error_; }

  int PortCount = 0;
  int PortIndex = 0;
  int PortNumber = 0;
  bool PortListStale = false;

 private:
  void AddNames(PortCombo& combo) const;

  PortEnumerator enumerate_;
  std::vector<SSerInfo> ports_;    // in the order of names_
  std::vector<std::string> names_;
  std::string error_;
};

}  // namespace nrflash
