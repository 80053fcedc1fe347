// SPDX-License-Identifier: MIT
#include "cli/Utf8Arguments.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace nrflash::cli {

#ifdef _WIN32
namespace {

// Supplies arguments and environment values as UTF-8 strings. On Windows both are read in wide
// form and converted through Utf8Of; elsewhere the bytes are copied as they are. ArgvOf then lends
// the strings out as an argv-style array without copying them.
std::string Utf8Of(const wchar_t* text, int length) {
  if (length == 0) return {};
  // The first call only measures. As the length is passed explicitly, no terminating zero is
  // counted or written.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring WideOf(const char* ascii) {
  std::wstring out;
  // Widening through unsigned char keeps a byte above 127 from turning negative.
  for (const char* c = ascii; *c; ++c) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*c)));
  return out;
}

}  // namespace

std::vector<std::string> ArgumentsFromCommandLine(const wchar_t* commandLine) {
  std::vector<std::string> out;
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(commandLine, &count);
  if (words == nullptr) return out;
  for (int i = 0; i < count; ++i) out.push_back(Utf8Of(words[i], static_cast<int>(wcslen(words[i]))));
  // The pointer array and its words are one allocation, released once, after each word has been
  // copied.
  LocalFree(words);
  return out;
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  std::vector<std::string> out = ArgumentsFromCommandLine(GetCommandLineW());
  // A command line Windows could not split (it cannot happen for a started
  // program, but nothing is lost if it does): the C runtime's own.
  if (out.empty() || static_cast<int>(out.size()) != argc) {
    out.assign(argv, argv + argc);
  }
  return out;
}

std::optional<std::string> Utf8Environment(const char* name) {
  const std::wstring wide = WideOf(name);
  const DWORD size = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;  // not set (an empty value counts as set: size 1)
  std::wstring value(size, L'\0');
  // Without a buffer the call counts the terminator, on success it does not: "en" gives size 3,
  // then length 2. A length of size or more means the value grew between the calls.
  const DWORD length = GetEnvironmentVariableW(wide.c_str(), value.data(), size);
  if (length >= size) return std::nullopt;
  return Utf8Of(value.c_str(), static_cast<int>(length));
}

#else

std::vector<std::string> Utf8Arguments(int argc, char** argv) { return {argv, argv + argc}; }

std::optional<std::string> Utf8Environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

#endif

// The pointers lead into the strings themselves, so adding, removing or reassigning arguments
// afterwards can leave them dangling. The closing null is not part of the argument count.
std::vector<char*> ArgvOf(std::vector<std::string>& arguments) {
  std::vector<char*> out;
  out.reserve(arguments.size() + 1);
  for (std::string& a : arguments) out.push_back(a.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace nrflash::cli
