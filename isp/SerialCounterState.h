// SPDX-License-Identifier: MIT
// The text of a serial-number counter file: the next number to give, and a
// check over it so that a damaged or half-edited file is told from a good
// one (a damaged counter must never start again from the first number by
// itself).
//
//   # nrflash serial counter: the next serial number to give
//   next=1042
//   check=5A0C31D7
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nrflash {

std::string SerialCounterText(std::uint64_t next);
// nullopt when the text is not one SerialCounterText wrote.
std::optional<std::uint64_t> ParseSerialCounter(std::string_view text);

}  // namespace nrflash
