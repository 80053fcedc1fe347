// SPDX-License-Identifier: MIT
// The hex editor's clipboard forms.
//
// Raw bytes travel as "BinaryData": a 32-bit little-endian byte count
// followed by the bytes. On Windows the MIME type below is the registered
// clipboard format "BinaryData", which other hex tools read and write; on
// other systems it is an ordinary MIME type of the session clipboard. A copy
// also carries the bytes as hex text, for pasting into documents; a paste
// reads only the raw form.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include <QByteArray>

class QMimeData;

namespace nrflash {

inline constexpr char kBinaryDataMimeType[] = "application/x-qt-windows-mime;value=\"BinaryData\"";

QByteArray EncodeBinaryData(std::span<const std::uint8_t> bytes);

// The bytes of a "BinaryData" block; nothing when the block is shorter than
// its count field or than the count it states. A block may be longer than
// its count (Windows rounds clipboard blocks up); the rest is ignored.
std::optional<QByteArray> DecodeBinaryData(const QByteArray& block);

// Both forms of a selection whose first byte is at `firstIndex` in a view of
// `bytesPerRow` bytes per row. The caller owns the result.
QMimeData* MakeHexEditMimeData(std::span<const std::uint8_t> selected, std::uint64_t firstIndex,
                               std::uint64_t bytesPerRow);

bool HasBinaryData(const QMimeData* data);

}  // namespace nrflash
