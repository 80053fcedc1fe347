// SPDX-License-Identifier: MIT
#include "core/CompletionModel.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace nrflash::completion {
namespace {

// An offer travels in a validator's name (CLI11 shows descriptions, never
// names): "offer", the kind and the words, one a line.
constexpr const char* kOfferTag = "offer";

// OfferValidator writes these words and OfferNamed compares against them, so a new kind needs a
// case here and a place in OfferNamed's list.
const char* KindWord(Offer::Kind kind) {
  switch (kind) {
    case Offer::Kind::Words: return "words";
    case Offer::Kind::Files: return "files";
    case Offer::Kind::Directories: return "dirs";
    case Offer::Kind::Ports: return "ports";
    case Offer::Kind::Listing: return "listing";
    case Offer::Kind::Nothing: break;
  }
  return "nothing";
}

// Empty lines are kept: "a\n" gives "a" and "", because the loop still runs once when start equals
// the size. An empty text gives one empty line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The check returns an empty string, which CLI11 takes as valid, and the empty description adds
// nothing to the help. OfferNamed splits the name at line breaks, so a word must not contain one.
CLI::Validator OfferValidator(Offer::Kind kind, std::vector<std::string> words) {
  std::string name = std::string(kOfferTag) + "\n" + KindWord(kind);
  for (const std::string& w : words) name += "\n" + w;
  return CLI::Validator([](std::string&) { return std::string(); }, "", name);
}

std::optional<Offer> OfferNamed(const std::string& name) {
  const std::vector<std::string> lines = Lines(name);
  // Any other validator's name ends here. The size check also keeps lines.begin() + 2 below within
  // the vector.
  if (lines.size() < 2 || lines[0] != kOfferTag) return std::nullopt;
  Offer offer;
  // A kind word that matches none of these, such as "nothing", leaves the default Nothing, but the
  // result is still an offer and ends the search in OfferOf.
  for (const Offer::Kind kind : {Offer::Kind::Words, Offer::Kind::Files, Offer::Kind::Directories,
                                 Offer::Kind::Ports, Offer::Kind::Listing}) {
    if (lines[1] == KindWord(kind)) offer.kind = kind;
  }
  offer.words.assign(lines.begin() + 2, lines.end());
  return offer;
}

// IsMember describes itself as "{a,b,c}".
std::optional<Offer> MemberSet(const std::string& description) {
  // The size is tested first because front() and back() need a non-empty string.
  if (description.size() < 2 || description.front() != '{' || description.back() != '}') return std::nullopt;
  Offer offer{Offer::Kind::Words, {}};
  for (const std::string& part : CLI::detail::split(description.substr(1, description.size() - 2), ',')) {
    if (!part.empty()) offer.words.push_back(part);
  }
  return offer;
}

std::vector<std::string> NamesOf(const CLI::Option& option) {
  std::vector<std::string> names;
  for (const std::string& l : option.get_lnames()) names.push_back("--" + l);
  for (const std::string& s : option.get_snames()) names.push_back("-" + s);
  return names;
}

// An option that has a positional name besides its dashed names counts as an option here.
bool IsPositional(const CLI::Option& option) {
  return option.get_lnames().empty() && option.get_snames().empty() && option.get_positional();
}

// Passing null for `positionals` skips them; Describe does so for the parents, whose positionals
// are not part of the command's shape.
void AddOptions(CLI::App& command, std::vector<OptionShape>& options, std::vector<OptionShape>* positionals) {
  for (CLI::Option* option : command.get_options()) {
    if (IsPositional(*option)) {
      if (positionals != nullptr) positionals->push_back({{option->get_name()}, true, OfferOf(*option)});
      continue;
    }
    // A flag expects no items, so a maximum of 0 marks it.
    OptionShape shape{NamesOf(*option), option->get_items_expected_max() != 0, OfferOf(*option)};
    // A parent's option is only reachable under names the command leaves free.
    std::erase_if(shape.names, [&](const std::string& name) {
      return std::any_of(options.begin(), options.end(), [&](const OptionShape& o) {
        return std::find(o.names.begin(), o.names.end(), name) != o.names.end();
      });
    });
    // If the command already has -p, a parent's option named --port and -p stays as --port alone;
    // one with no name left is dropped.
    if (!shape.names.empty()) options.push_back(std::move(shape));
  }
}

void Describe(CLI::App& command, const std::string& path, std::vector<CommandShape>& out) {
  CommandShape shape;
  shape.path = path;
  AddOptions(command, shape.options, &shape.positionals);
  // Each step up needs the fallthrough of the command it leaves, so the climb ends at the first
  // one without it. Nearer parents come first and so win a name that several use.
  for (CLI::App* at = &command; at->get_fallthrough() && at->get_parent() != nullptr;) {
    at = at->get_parent();
    AddOptions(*at, shape.options, nullptr);
  }
  std::vector<CLI::App*> visible;
  // Given a filter, CLI11 goes through the declared subcommands; without one it returns those
  // parsed on the command line. Nameless ones are option groups, and an empty group marks a hidden
  // command.
  for (CLI::App* sub : command.get_subcommands([](CLI::App*) { return true; })) {
    if (!sub->get_name().empty() && !sub->get_group().empty()) visible.push_back(sub);
  }
  for (CLI::App* sub : visible) shape.subcommands.push_back(sub->get_name());
  // Pushed before the recursion, so that a command precedes its subcommands in `out`.
  out.push_back(std::move(shape));
  for (CLI::App* sub : visible) Describe(*sub, path.empty() ? sub->get_name() : path + " " + sub->get_name(), out);
}

}  // namespace

Offer OfferOf(CLI::Option& option) {
  std::optional<Offer> members;
  // CLI11 throws for an index past the last validator, which is what ends this loop. A named offer
  // wins at whatever position it stands; the first member set found is only the fallback.
  for (int i = 0;; ++i) {
    CLI::Validator* validator = nullptr;
    try {
      validator = option.get_validator(i);
    } catch (const CLI::OptionNotFound&) {
      break;
    }
    if (auto named = OfferNamed(validator->get_name())) return *named;
    if (!members) members = MemberSet(validator->get_description());
  }
  return members.value_or(Offer{});
}

std::vector<CommandShape> DescribeCommandLine(CLI::App& app) {
  std::vector<CommandShape> commands;
  Describe(app, "", commands);
  return commands;
}

CLI::Validator OffersFiles(std::vector<std::string> patterns) {
  return OfferValidator(Offer::Kind::Files, std::move(patterns));
}
CLI::Validator OffersDirectories() { return OfferValidator(Offer::Kind::Directories, {}); }
CLI::Validator OffersPorts() { return OfferValidator(Offer::Kind::Ports, {}); }
CLI::Validator OffersListing(std::vector<std::string> arguments) {
  return OfferValidator(Offer::Kind::Listing, std::move(arguments));
}
CLI::Validator OffersWords(std::vector<std::string> words) {
  return OfferValidator(Offer::Kind::Words, std::move(words));
}

// Only the name of the copy changes. As OfferOf reads names before member sets, the offer also
// overrides the values of an IsMember checker.
CLI::Validator WithOffer(CLI::Validator checker, const CLI::Validator& offer) {
  checker.name(offer.get_name());
  return checker;
}

}  // namespace nrflash::completion
