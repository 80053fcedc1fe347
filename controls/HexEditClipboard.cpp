// SPDX-License-Identifier: MIT
#include "controls/HexEditClipboard.h"

#include <QMimeData>
#include <QString>

#include "controls/HexEditText.h"

namespace nrflash {

// Turns a selection into clipboard data and reads the raw form back. Encoding writes a four-byte
// count, lowest byte first, and then the bytes, so three bytes start with 03 00 00 00; decoding
// relies on the same order.
QByteArray EncodeBinaryData(std::span<const std::uint8_t> bytes) {
  const auto count = static_cast<std::uint32_t>(bytes.size());
  QByteArray block;
  block.reserve(static_cast<qsizetype>(bytes.size()) + 4);
  for (int shift = 0; shift < 32; shift += 8) block.append(static_cast<char>((count >> shift) & 0xFF));
  block.append(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  return block;
}

std::optional<QByteArray> DecodeBinaryData(const QByteArray& block) {
  if (block.size() < 4) return std::nullopt;
  std::uint32_t count = 0;
  // char may be signed; going through uint8_t stops a byte such as 0x80 from filling the higher
  // bits of the count.
  for (int i = 0; i < 4; ++i) count |= std::uint32_t{static_cast<std::uint8_t>(block[i])} << (8 * i);
  // The size is at least 4 here, so the subtraction cannot go negative.
  if (count > static_cast<std::uint64_t>(block.size() - 4)) return std::nullopt;
  return block.mid(4, static_cast<qsizetype>(count));
}

QMimeData* MakeHexEditMimeData(std::span<const std::uint8_t> selected, std::uint64_t firstIndex,
                               std::uint64_t bytesPerRow) {
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kBinaryDataMimeType), EncodeBinaryData(selected));
  data->setText(QString::fromLatin1(HexEditCopyText(selected, firstIndex, bytesPerRow)));
  return data;
}

bool HasBinaryData(const QMimeData* data) {
  return data != nullptr && data->hasFormat(QString::fromLatin1(kBinaryDataMimeType));
}

}  // namespace nrflash
