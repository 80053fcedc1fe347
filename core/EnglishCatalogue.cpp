// SPDX-License-Identifier: MIT
#include "core/EnglishCatalogue.h"

namespace nrflash {

const Catalogue& EnglishCatalogue() {
  // Built on the first call and kept, so the returned reference stays valid until exit.
  static const Catalogue catalogue(EnglishCatalogueEntries());
  return catalogue;
}

TextLookup EnglishLookup() { return EnglishCatalogue().Lookup(kTextContext); }

}  // namespace nrflash
