// SPDX-License-Identifier: MIT
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "core/CompletionModel.h"
#include "core/ChipCatalog.h"

namespace nrflash::cli {

// Checks a --model value against the catalogue (case-insensitive); shell
// completion offers what `nrflash-cli models` lists.
inline CLI::Validator ChipModelName() {
  return completion::WithOffer(CLI::Validator([](std::string& value) { return CheckChipModelName(value); }, "MODEL"),
                               completion::OffersListing({"models"}));
}

// What shell completion offers for a firmware file: the names the loader
// reads as Intel HEX or BIN, and folders.
inline CLI::Validator FirmwareFiles() { return completion::OffersFiles({"*.hex", "*.ihx", "*.ihex", "*.bin"}); }

}  // namespace nrflash::cli
