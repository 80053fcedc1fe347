// SPDX-License-Identifier: MIT
// A translation catalogue as a plain table, made from a Qt Linguist .ts
// file when the tool is built (cmake/CatalogueFromTs.cmake), and its
// lookup: the same answers Qt's QTranslator gives for the .qm lrelease
// makes from that file, without Qt.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/Text.h"

namespace nrflash {

struct CatalogueEntry {
  const char* context;
  const char* source;
  const char* comment;       // the disambiguation a lookup must give ("" for none)
  const char* const* forms;  // the translation; a counted text's forms (English: one, other)
  std::size_t formCount;
  bool counted;
};

class Catalogue {
 public:
  explicit Catalogue(std::span<const CatalogueEntry> entries);

  // The translation of `source` (asked without a disambiguation) in
  // `context`; for `count`, the form the language uses for that count (a
  // text asked without a count gets its first form). Nothing when the
  // catalogue has no translation for it, or an empty one.
  std::optional<std::string_view> Find(std::string_view context, std::string_view source,
                                       std::optional<long long> count = std::nullopt) const;

  // The lookup the sinks use for texts of `context`: the translation, or
  // the source when there is none. Refers to this catalogue, which must
  // outlive it.
  TextLookup Lookup(const char* context = kTextContext) const;

  std::size_t size() const { return entries_.size(); }

 private:
  std::span<const CatalogueEntry> entries_;
  std::vector<std::size_t> order_;  // entries_ sorted by context, source, comment
};

// The English plural rule: form 0 for one, form 1 for any other count.
std::size_t EnglishPluralForm(long long count);

}  // namespace nrflash
