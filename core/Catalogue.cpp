// SPDX-License-Identifier: MIT
#include "core/Catalogue.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <tuple>

namespace nrflash {
namespace {

// Looks up translations in a table that stays with the caller: the constructor sorts only a vector
// of indices, by context, source and comment, and Find runs a binary search over it with the same
// key. KeyOf wraps the fields in string_views, so keys compare by their text and not by pointer.
// Lookup packs Find into two callables, one without and one with a count, that fall back to the
// source text.
auto KeyOf(const CatalogueEntry& e) {
  return std::make_tuple(std::string_view(e.context), std::string_view(e.source), std::string_view(e.comment));
}

}  // namespace

std::size_t EnglishPluralForm(long long count) { return count == 1 ? 0 : 1; }

Catalogue::Catalogue(std::span<const CatalogueEntry> entries) : entries_(entries), order_(entries.size()) {
  std::iota(order_.begin(), order_.end(), std::size_t{0});
  // Stable, so entries with equal keys keep their table order and Find returns the first of them.
  std::stable_sort(order_.begin(), order_.end(),
                   [this](std::size_t a, std::size_t b) { return KeyOf(entries_[a]) < KeyOf(entries_[b]); });
}

std::optional<std::string_view> Catalogue::Find(std::string_view context, std::string_view source,
                                                std::optional<long long> count) const {
  const auto key = std::make_tuple(context, source, std::string_view());
  const auto it = std::lower_bound(order_.begin(), order_.end(), key,
                                   [this](std::size_t i, const auto& k) { return KeyOf(entries_[i]) < k; });
  // lower_bound stops at the first key not below the wanted one, which may belong to another text.
  if (it == order_.end() || KeyOf(entries_[*it]) != key) return std::nullopt;
  const CatalogueEntry& e = entries_[*it];
  // A negative count is no count, as with Qt's translator.
  const std::size_t form = count && *count >= 0 ? EnglishPluralForm(*count) : 0;
  // The range check comes first because it guards forms[form]: a count of 2 asks for form 1, which
  // a text with a single form lacks.
  if (form >= e.formCount || e.forms[form][0] == '\0') return std::nullopt;
  return std::string_view(e.forms[form]);
}

TextLookup Catalogue::Lookup(const char* context) const {
  return TextLookup(
      [this, context](const std::string& source) {
        const auto found = Find(context, source);
        return found ? std::string(*found) : source;
      },
      [this, context](const std::string& source, long long count) {
        const auto found = Find(context, source, count);
        return found ? std::string(*found) : source;
      });
}

}  // namespace nrflash
