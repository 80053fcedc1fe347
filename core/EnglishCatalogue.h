// SPDX-License-Identifier: MIT
// The English catalogue, made from translations/nrflash_en.ts when the tool
// is built: English for nrflash-cli without Qt (the window loads the same
// file's .qm into Qt's translator).
#pragma once

#include <span>

#include "core/Catalogue.h"

namespace nrflash {

// The table made from translations/nrflash_en.ts.
std::span<const CatalogueEntry> EnglishCatalogueEntries();

// That table's catalogue, and the lookup of engine texts through it.
const Catalogue& EnglishCatalogue();
TextLookup EnglishLookup();

}  // namespace nrflash
