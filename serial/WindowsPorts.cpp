// SPDX-License-Identifier: MIT
#include "serial/WindowsPorts.h"

#include <windows.h>
#include <initguid.h>
#include <devguid.h>
#include <setupapi.h>

#include <algorithm>
#include <string>
#include <vector>

namespace nrflash {
namespace {

// Lists the serial ports of a Windows machine. EnumerateWindowsPorts first reads the COM names
// from the registry, and a failure there ends the listing with an error text. It then asks
// SetupAPI for the present devices of the ports class, where a failure adds nothing and reports no
// error, and MergeWindowsPorts joins the two lists. Registry values and device properties come as
// UTF-16 and pass through RegistryText and Utf8. No state is kept between calls.
std::string Utf8(const wchar_t* text, std::size_t length) {
  if (length == 0) return {};
  const int size = static_cast<int>(length);
  // A call without a buffer returns the size needed. As the length is passed explicitly, no
  // terminating NUL is counted or written: "COM3" gives 4 bytes.
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, size, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string out(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, size, out.data(), bytes, nullptr, nullptr);
  return out;
}

// A registry string as read: up to its first NUL, which it need not have.
std::string RegistryText(const std::vector<wchar_t>& data, DWORD bytes) {
  // The size comes in bytes and is capped at the buffer. "COM3" stored with its NUL is 10 bytes,
  // so 5 characters, and the loop then cuts it to 4.
  std::size_t length = std::min<std::size_t>(bytes / sizeof(wchar_t), data.size());
  for (std::size_t i = 0; i < length; ++i) {
    if (data[i] == L'\0') {
      length = i;
      break;
    }
  }
  return Utf8(data.data(), length);
}

std::string SystemMessage(LONG code) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address through the pointer
  // argument, hence the cast. The text must go back through LocalFree. IGNORE_INSERTS leaves
  // placeholders such as %1 alone, as there are no arguments for them.
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                          FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0,
                                      nullptr);
  std::string message = text ? Utf8(text, length) : "error " + std::to_string(code);
  if (text) LocalFree(text);
  // System messages end in a line break, which would split the error line they are appended to.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
    message.pop_back();
  return message;
}

// The COM names in HKLM\HARDWARE\DEVICEMAP\SERIALCOMM. The key is missing
// when no serial driver has a port: no ports, not an error.
bool ReadSerialComm(std::vector<std::string>& names, std::string& error) {
  HKEY key = nullptr;
  const LONG opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE, &key);
  if (opened == ERROR_FILE_NOT_FOUND) return true;
  if (opened != ERROR_SUCCESS) {
    error = "cannot read the serial ports from the registry: " + SystemMessage(opened);
    return false;
  }
  DWORD count = 0, longestName = 0, longestData = 0;
  // The longest name is counted in characters without its NUL, the longest data in bytes. Both
  // size the buffers of the loop below.
  LONG status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longestName,
                                 &longestData, nullptr, nullptr);
  for (DWORD i = 0; status == ERROR_SUCCESS && i < count; ++i) {
    std::vector<wchar_t> name(longestName + 1);
    std::vector<wchar_t> data(longestData / sizeof(wchar_t) + 1);
    // RegEnumValueW takes the buffer sizes in these variables and overwrites them with the sizes
    // used, so they are set anew for each value.
    DWORD nameLength = static_cast<DWORD>(name.size());
    DWORD dataBytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    DWORD type = 0;
    const LONG got = RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type,
                                   reinterpret_cast<BYTE*>(data.data()), &dataBytes);
    // The count was taken before the loop, so a port unplugged meanwhile ends the list early
    // without being an error.
    if (got == ERROR_NO_MORE_ITEMS) break;
    if (got == ERROR_MORE_DATA) continue;  // a value that grew meanwhile; the next listing has it
    if (got != ERROR_SUCCESS) {
      status = got;
      break;
    }
    // The data holds the COM name; the value's own name is read but not used.
    if (type == REG_SZ) names.push_back(RegistryText(data, dataBytes));
  }
  // The loop leaves by break, not return, so that the key is closed on success and failure alike.
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) {
    error = "cannot read the serial ports from the registry: " + SystemMessage(status);
    return false;
  }
  return true;
}

// Asks twice, first for the size and then for the data. A property that is missing, unreadable or
// not a string gives an empty string.
std::string DeviceProperty(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
  DWORD type = 0, bytes = 0;
  SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type, nullptr, 0, &bytes);
  if (bytes == 0) return {};
  // The extra element covers an odd byte count, 7 bytes getting 4 characters (8 bytes), and leaves
  // room for a NUL.
  std::vector<wchar_t> data(bytes / sizeof(wchar_t) + 1);
  if (!SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type, reinterpret_cast<BYTE*>(data.data()),
                                         static_cast<DWORD>(data.size() * sizeof(wchar_t)), &bytes))
    return {};
  if (type != REG_SZ && type != REG_MULTI_SZ) return {};
  return RegistryText(data, bytes);  // of a MULTI_SZ, its first string
}

// The devices of the ports class present now, with their COM names (a
// printer port has none and is left out). Only descriptions come from
// here, so a failure leaves them out and nothing more.
std::vector<PortDevice> ReadPortDevices() {
  std::vector<PortDevice> devices;
  HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE) return devices;
  SP_DEVINFO_DATA device{};
  // SetupAPI checks this size to know the structure's layout, and the enumeration fails if it is
  // not set.
  device.cbSize = sizeof device;
  for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
    HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
    // This function reports failure as INVALID_HANDLE_VALUE, not as a null key.
    if (key == INVALID_HANDLE_VALUE) continue;
    std::vector<wchar_t> data(256);
    DWORD bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    DWORD type = 0;
    const LONG got = RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &bytes);
    RegCloseKey(key);
    if (got != ERROR_SUCCESS || type != REG_SZ) continue;
    PortDevice d;
    d.portName = RegistryText(data, bytes);
    // "COM" needs at least one character after it, so "COM1" is the shortest name kept and "LPT1"
    // is dropped.
    if (d.portName.size() < 4 || d.portName.compare(0, 3, "COM") != 0) continue;
    d.friendlyName = DeviceProperty(set, device, SPDRP_FRIENDLYNAME);
    d.description = DeviceProperty(set, device, SPDRP_DEVICEDESC);
    const std::string enumerator = DeviceProperty(set, device, SPDRP_ENUMERATOR_NAME);
    d.usb = enumerator == "USB" || enumerator == "FTDIBUS";  // FTDI's driver enumerates its own bus
    devices.push_back(std::move(d));
  }
  SetupDiDestroyDeviceInfoList(set);
  return devices;
}

}  // namespace

PortEnumeration EnumerateWindowsPorts() {
  PortEnumeration result;
  std::vector<std::string> names;
  // On failure the names read so far are dropped: the result carries the error and no ports.
  if (!ReadSerialComm(names, result.error)) return result;
  result.ports = MergeWindowsPorts(names, ReadPortDevices());
  return result;
}

}  // namespace nrflash
