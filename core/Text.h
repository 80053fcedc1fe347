// SPDX-License-Identifier: MIT
// Texts the user reads (log lines, messages) are written in Chinese, the
// tool's own language, and stay Chinese unless another language is chosen.
//
// NR_TRANSLATE_NOOP(context, text) marks a text for the translation
// catalogue and changes nothing: lupdate is told that it spells Qt's
// QT_TRANSLATE_NOOP, so the engines stay free of Qt. Engine texts use the
// context kTextContext. A Text keeps what a sink needs to show a message in
// another language: the marked pattern, with %1 ... %9 for its variable
// parts, and those parts. The sinks (the window, the terminal) look the
// pattern up, not the filled-in text; without a lookup a Text reads exactly
// as the filled-in Chinese.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#define NR_TRANSLATE_NOOP(context, text) text
// The same for a text with a count, %n, whose wording follows the count
// ("1 poll", "2 polls"); lupdate reads it as QT_TRANSLATE_N_NOOP.
#define NR_TRANSLATE_N_NOOP(context, text) text

namespace nrflash {

inline constexpr const char* kTextContext = "nrflash";

// Finds the chosen language's form of a marked text; returns `source` when
// the catalogue has none. A counted text is looked up with its count, so the
// catalogue can give the form that fits it; a lookup that only knows plain
// texts is asked without it.
class TextLookup {
 public:
  using Plain = std::function<std::string(const std::string& source)>;
  using Counted = std::function<std::string(const std::string& source, long long count)>;

  TextLookup() = default;
  template <typename F>
    requires std::is_invocable_r_v<std::string, F, const std::string&>
  TextLookup(F plain) : plain_(std::move(plain)) {}
  TextLookup(Plain plain, Counted counted) : plain_(std::move(plain)), counted_(std::move(counted)) {}

  explicit operator bool() const { return static_cast<bool>(plain_); }
  std::string operator()(const std::string& source) const { return plain_(source); }
  std::string operator()(const std::string& source, long long count) const {
    return counted_ ? counted_(source, count) : plain_(source);
  }

 private:
  Plain plain_;
  Counted counted_;
};

class Text {
 public:
  Text() = default;
  // A marked text (or any text, which a lookup leaves as it is).
  Text(const char* source) : Text(std::string(source ? source : "")) {}
  Text(std::string source);
  Text(std::string_view source) : Text(std::string(source)) {}

  // `pattern` with %1 ... %9 standing for `parts`.
  static Text Format(const char* pattern, std::initializer_list<Text> parts);
  // `pattern` with %n standing for `count` (and %1 ... %9 for `parts`); the
  // catalogue picks the form for the count.
  static Text Counted(const char* pattern, long long count, std::initializer_list<Text> parts = {});
  // A part shown as it is in every language: a path, a number, a name.
  static Text Value(std::string value);

  // The text in the tool's own language.
  const std::string& str() const { return filled_; }
  // Explicit: a Text passed on as plain characters loses its translation,
  // so that has to be said (str()) where it is meant.
  explicit operator std::string_view() const { return filled_; }
  bool empty() const { return filled_.empty(); }
  const char* data() const { return filled_.data(); }
  std::size_t size() const { return filled_.size(); }

  friend bool operator==(const Text& a, std::string_view b) { return a.filled_ == b; }

  // The text with `lookup` applied to the pattern and to every marked part.
  std::string Render(const TextLookup& lookup) const;

 private:
  std::string Fill(const std::string& pattern, const std::vector<std::string>& parts) const;

  std::string source_;
  std::vector<Text> parts_;
  std::optional<long long> count_;
  bool value_ = false;
  std::string filled_;
};

}  // namespace nrflash
