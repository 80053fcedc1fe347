// SPDX-License-Identifier: MIT
#include "touch/TouchConfigFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/Utf8Path.h"

#ifdef _WIN32
#include <windows.h>
#include <shlobj.h>
#else
#include <unistd.h>
#endif

namespace nrflash {
namespace {

namespace fs = std::filesystem;

// Picks the folder for the exported configuration by trying the program's folder, then documents,
// then home. Each helper returns an empty path when it finds nothing, and the chooser treats that
// as unusable and moves on. Only the last choice, home, is returned unchecked, so the result can
// be empty.
fs::path ProgramFolder() {
#ifdef _WIN32
  std::wstring buffer(32768, L'\0');
  const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  // A return value equal to the buffer size means the path was cut off, and its parent could be
  // the wrong folder.
  if (n == 0 || n >= buffer.size()) return {};
  buffer.resize(n);
  return fs::path(buffer).parent_path();
#else
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : self.parent_path();
#endif
}

bool Writable(const fs::path& folder) {
  if (folder.empty()) return false;
#ifdef _WIN32
  // Access rights decide on Windows, not the attribute bits: try it.
  const fs::path probe = folder / L".nrflash-write-probe";
  {
    std::ofstream out(probe, std::ios::binary);
    if (!out) return false;
  }
  std::error_code ec;
  // The inner block has closed the stream by now; Windows would refuse to delete a file the stream
  // still held open.
  fs::remove(probe, ec);
  return true;
#else
  return ::access(folder.c_str(), W_OK) == 0;
#endif
}

fs::path HomeFolder() {
#ifdef _WIN32
  if (const wchar_t* home = ::_wgetenv(L"USERPROFILE"); home && *home) return fs::path(home);
  return {};
#else
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home);
  return {};
#endif
}

// The desktop's documents folder: XDG's user-dirs setting on Linux
// ($HOME/Documents unless it names another), the known folder on Windows.
fs::path DocumentsFolder() {
#ifdef _WIN32
  PWSTR path = nullptr;
  fs::path out;
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &path))) out = fs::path(path);
  ::CoTaskMemFree(path);
  return out;
#else
  const fs::path home = HomeFolder();
  if (home.empty()) return {};
  fs::path config = home / ".config";
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) config = xdg;
  std::ifstream dirs(config / "user-dirs.dirs");
  for (std::string line; std::getline(dirs, line);) {
    const std::string key = "XDG_DOCUMENTS_DIR=\"";
    // Only a line that starts with the key and ends in a quote counts, which skips comments and
    // other folders.
    if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') continue;
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    // The slash after $HOME is dropped too, because joining an absolute path would discard home:
    // "$HOME/Docs" gives "Docs" below home, and a bare "$HOME" gives home itself.
    if (value.rfind("$HOME", 0) == 0) return home / fs::path(value.substr(value.size() > 5 && value[5] == '/' ? 6 : 5));
    if (!value.empty() && value[0] == '/') return fs::path(value);
  }
  return home / "Documents";
#endif
}

}  // namespace

std::string TouchConfigFolderPath() {
  const fs::path program = ProgramFolder();
  if (Writable(program)) return Utf8Of(program);
  const fs::path documents = DocumentsFolder();
  std::error_code ec;
  // The result of creating is ignored, as it is also false for a folder that already exists;
  // is_directory decides.
  if (!documents.empty() && (fs::create_directories(documents, ec), fs::is_directory(documents, ec))) {
    return Utf8Of(documents);
  }
  return Utf8Of(HomeFolder());
}

}  // namespace nrflash
