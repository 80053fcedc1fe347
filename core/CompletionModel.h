// SPDX-License-Identifier: MIT
// The shape of a CLI11 command line as shell completion needs it: which
// subcommands each command has, which of its options take a value, its
// positionals, and what to offer where a value goes. Read from the built
// CLI::App itself, so the completion scripts follow every change of the
// options. Plain C++ and CLI11, no Qt (nrflash-sim uses it too).
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace nrflash::completion {

// What the shell offers where a value goes.
struct Offer {
  enum class Kind { Nothing, Words, Files, Directories, Ports, Listing };
  Kind kind = Kind::Nothing;
  // Words: the values. Files: name patterns matched case-insensitively
  // ("*.hex"; none: every file); folders are offered too. Listing: the
  // arguments to run the program with; its output's first column, below a
  // header row, is offered (`nrflash-cli models`).
  std::vector<std::string> words;
  bool operator==(const Offer&) const = default;
};

struct OptionShape {
  std::vector<std::string> names;  // "--model", "-m"; a positional: its name ("FILE")
  bool takesValue = false;         // false: a flag
  Offer offer;
};

struct CommandShape {
  std::string path;                      // "" for the program itself, "programmer download"
  std::vector<std::string> subcommands;  // names of the visible ones
  // Its own options and, where the parser falls through to the parents, the
  // parents' options it does not name itself.
  std::vector<OptionShape> options;
  std::vector<OptionShape> positionals;  // in order
};

// Every visible command of `app` (subcommands in a group, not hidden with
// group("")), the program first, each command before its subcommands.
std::vector<CommandShape> DescribeCommandLine(CLI::App& app);

// What an option offers: a validator below, attached with ->check(), else the
// values of an IsMember check (read from its description, "{a,b}"), else nothing.
Offer OfferOf(CLI::Option& option);

// Validators that check nothing and only say what to offer.
CLI::Validator OffersFiles(std::vector<std::string> patterns = {});
CLI::Validator OffersDirectories();
CLI::Validator OffersPorts();
CLI::Validator OffersListing(std::vector<std::string> arguments);
CLI::Validator OffersWords(std::vector<std::string> words);
// `checker`, checking as before, named so that it also says what `offer` says.
CLI::Validator WithOffer(CLI::Validator checker, const CLI::Validator& offer);

}  // namespace nrflash::completion
