// SPDX-License-Identifier: MIT
// Any text given to the HEX reader: no read or write outside the text or the
// image, and a loaded image always has the flash size and holds every byte
// the size rule promises. A text taken as whole HEX (a file whose name does
// not say) always parses: it loads or is too big, never a bad record.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "image/IntelHexReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool whole = nrflash::IsWholeIntelHex(text);
  for (std::uint32_t capacity : {0x2000u, 0x8000u}) {
    nrflash::HexParseResult r = nrflash::ParseIntelHex(text, capacity);
    if (r.outcome == nrflash::HexOutcome::Loaded && (r.image.size() != capacity || r.imageSize > capacity)) {
      std::abort();
    }
    if (whole && r.outcome != nrflash::HexOutcome::Loaded && r.outcome != nrflash::HexOutcome::TooBig) std::abort();
  }
  return 0;
}
