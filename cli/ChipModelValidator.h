#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "app/ChipCatalog.h"

namespace nrflash::cli {

// Checks a --model value against the catalogue (case-insensitive).
inline CLI::Validator ChipModelName() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        if (FindChipByName(value) != nullptr) return {};
        return "unknown model '" + value + "' (nrflash-cli models lists them)";
      },
      "MODEL");
}

}  // namespace nrflash::cli
