// SPDX-License-Identifier: MIT
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "core/ChipCatalog.h"

namespace nrflash::cli {

// Checks a --model value against the catalogue (case-insensitive).
inline CLI::Validator ChipModelName() {
  return CLI::Validator([](std::string& value) { return CheckChipModelName(value); }, "MODEL");
}

}  // namespace nrflash::cli
