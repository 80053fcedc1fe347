// SPDX-License-Identifier: MIT
#include "files/Sha256.h"

#include <array>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "core/Utf8Path.h"

#ifdef _WIN32
#include <windows.h>
#include <bcrypt.h>
#else
#include <openssl/evp.h>
#endif

namespace nrflash {
namespace {

using Digest = std::array<std::uint8_t, 32>;

// Computes SHA-256 digests through the platform's library and gives them as hex text.
// FileSha256Hex reads the whole file into memory and passes it to Sha256Hex, which calls Hash and
// spells out the 32 bytes. Failure travels up as false and then as an empty string.
bool Hash(std::span<const std::uint8_t> bytes, Digest& digest) {
#ifdef _WIN32
  // The object-less form of BCryptHash needs Windows 10; this one runs on 7.
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  // CNG returns an NTSTATUS, where negative values are failures.
  if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0) return false;
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool ok = BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) >= 0;
  // In pieces: BCryptHashData takes a ULONG length.
  for (std::size_t done = 0; ok && done < bytes.size();) {
    const ULONG n = static_cast<ULONG>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    ok = BCryptHashData(hash, const_cast<PUCHAR>(bytes.data() + done), n, 0) >= 0;
    done += n;
  }
  ok = ok && BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0) >= 0;
  // Released on the failure path as well, and before the provider it was created from.
  if (hash != nullptr) BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(algorithm, 0);
  return ok;
#else
  unsigned int size = 0;
  return EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr) == 1 &&
         size == digest.size();
#endif
}

}  // namespace

std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
  Digest digest{};
  // An empty result cannot be mistaken for a digest, as even empty input hashes to 64 digits.
  if (!Hash(bytes, digest)) return {};
  static const char* const kDigits = "0123456789abcdef";
  std::string hex;
  for (const std::uint8_t b : digest) {
    // High half first: 0xA7 gives "a", then "7".
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

std::string FileSha256Hex(const std::string& path, std::string* error) {
  errno = 0;
  std::ifstream in(PathFromUtf8(path), std::ios::binary);
  if (!in.is_open()) {
    // The stream need not set errno, so ENOENT is the fallback.
    if (error != nullptr) *error = std::generic_category().message(errno ? errno : ENOENT);
    return {};
  }
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    if (error != nullptr) *error = std::generic_category().message(EIO);
    return {};
  }
  const std::string hex = Sha256Hex(bytes);
  // The file was read by now, so an empty result can only come from the hashing itself.
  if (hex.empty() && error != nullptr) *error = "the system's SHA-256 is not available";
  return hex;
}

}  // namespace nrflash
