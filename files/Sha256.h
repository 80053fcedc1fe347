// SPDX-License-Identifier: MIT
// SHA-256, from the system's own cryptography: OpenSSL's libcrypto on
// Linux, CNG (bcrypt) on Windows.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace nrflash {

// 64 lower-case hex digits.
std::string Sha256Hex(std::span<const std::uint8_t> bytes);
// Of the file's bytes as they are on the disk; empty, with `error` in the
// system's words, when it cannot be read. `path` is UTF-8.
std::string FileSha256Hex(const std::string& path, std::string* error);

}  // namespace nrflash
