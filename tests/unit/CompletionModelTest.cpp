// SPDX-License-Identifier: MIT
// The command-line shape read from a CLI11 app for shell completion.
#include "core/CompletionModel.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/CompletionScript.h"

namespace nrflash::completion {
namespace {

// Checks how a CLI11 app is turned into shell completion: DescribeCommandLine flattens the command
// tree into CommandShape entries with their options, positionals and value offers, and
// CompletionScript renders an app as bash or zsh text. Program builds a sample command line that
// most tests share, and Parse runs real arguments through it to show that offers leave parsing
// unchanged. Command finds an entry by its path and throws when there is none, while OptionNamed
// returns null. Both results point into the described vector, which has to outlive them.
const CommandShape& Command(const std::vector<CommandShape>& commands, const std::string& path) {
  const auto it = std::find_if(commands.begin(), commands.end(), [&](const CommandShape& c) { return c.path == path; });
  if (it == commands.end()) throw std::runtime_error("no command '" + path + "'");
  return *it;
}

const OptionShape* OptionNamed(const CommandShape& command, const std::string& name) {
  for (const OptionShape& o : command.options) {
    if (std::find(o.names.begin(), o.names.end(), name) != o.names.end()) return &o;
  }
  return nullptr;
}

// Parses the words as typed after the program's name.
void Parse(CLI::App& app, std::vector<std::string> words) {
  std::reverse(words.begin(), words.end());  // CLI11 takes them from the back
  app.parse(words);
}

// A program shaped like nrflash-cli: options of every kind, nested commands,
// a hidden one, the parser falling through to the program's options.
struct Program {
  CLI::App app{"test program", "tool"};
  // Several options write to this one string, so after a parse it holds the value stored last.
  // CLI11 keeps references to these members, so they must still exist when the app parses.
  std::string text;
  std::vector<std::string> many;
  bool flag = false;
  int number = 0;

  Program() {
    app.add_option("--lang", text)->check(CLI::IsMember({"zh", "en"}));
    // Has to precede the add_subcommand calls: a CLI11 subcommand copies this setting from its
    // parent when it is created.
    app.fallthrough();
    CLI::App* run = app.add_subcommand("run", "run it");
    run->add_option("FILE", text)->required()->check(OffersFiles({"*.HEX", "*.bin"}));
    run->add_option("OUT", text);
    // The validator returns an empty string to accept and an error text to refuse. WithOffer
    // attaches the listing while the check stays in force.
    run->add_option("--model,-m", text)
        ->check(WithOffer(CLI::Validator([](std::string& v) { return v == "A1" ? "" : "not A1"; }, "MODEL"),
                          OffersListing({"models"})));
    run->add_option("--port,-p", many)->check(OffersPorts());
    run->add_option("--count", number)->check(CLI::Range(1, 9));
    run->add_option_function<unsigned>("--block", [](const unsigned&) {});
    run->add_flag("--json", flag);
    // In CLI11 the braces give the value the flag stores, here false; they are not part of the
    // name, which the model lists as --no-pace.
    run->add_flag("--no-pace{false}", flag);
    run->add_option("--lang", text, "its own --lang, hiding the program's");
    CLI::App* box = app.add_subcommand("box", "the box");
    box->require_subcommand(1);
    CLI::App* store = box->add_subcommand("store", "store");
    store->add_option("--dir", text)->check(OffersDirectories());
    // Two checks on one option: the member set would offer slow and fast, the explicit offer just
    // fast.
    store->add_option("--speed", text)->check(CLI::IsMember({"slow", "fast"}))->check(OffersWords({"fast"}));
    box->add_subcommand("watch", "watch");
    app.add_subcommand("secret", "hidden")->group("");
    AddCompletionCommand(app, [](bool) {});
  }
};

TEST(CompletionModel, CommandsNestedInOrderWithoutHiddenOnes) {
  Program p;
  const std::vector<CommandShape> commands = DescribeCommandLine(p.app);
  std::vector<std::string> paths;
  for (const CommandShape& c : commands) paths.push_back(c.path);
  // Depth first, a parent before its children, with the program itself as the empty path. Neither
  // secret nor the command added by AddCompletionCommand appears.
  EXPECT_EQ(paths, (std::vector<std::string>{"", "run", "box", "box store", "box watch"}));
  EXPECT_EQ(Command(commands, "").subcommands, (std::vector<std::string>{"run", "box"}));
  EXPECT_EQ(Command(commands, "box").subcommands, (std::vector<std::string>{"store", "watch"}));
  EXPECT_TRUE(Command(commands, "run").subcommands.empty());
}

TEST(CompletionModel, FlagsOptionsAndPositionals) {
  Program p;
  const std::vector<CommandShape> commands = DescribeCommandLine(p.app);
  const CommandShape& run = Command(commands, "run");
  struct Case {
    const char* name;
    bool takesValue;
  };
  for (const Case& c : {Case{"--model", true}, Case{"-m", true}, Case{"-p", true}, Case{"--count", true},
                        Case{"--block", true}, Case{"--json", false}, Case{"--no-pace", false},
                        Case{"--help", false}, Case{"-h", false}}) {
    const OptionShape* o = OptionNamed(run, c.name);
    ASSERT_NE(o, nullptr) << c.name;
    EXPECT_EQ(o->takesValue, c.takesValue) << c.name;
  }
  EXPECT_EQ(OptionNamed(run, "--model")->names, (std::vector<std::string>{"--model", "-m"}));
  ASSERT_EQ(run.positionals.size(), 2u);
  EXPECT_EQ(run.positionals[0].names, std::vector<std::string>{"FILE"});
  EXPECT_EQ(run.positionals[1].names, std::vector<std::string>{"OUT"});
  EXPECT_EQ(run.positionals[1].offer.kind, Offer::Kind::Nothing);
  // A positional belongs in positionals alone, or the shell would offer FILE as if it were an
  // option.
  for (const OptionShape& o : run.options) {
    EXPECT_FALSE(std::find(o.names.begin(), o.names.end(), "FILE") != o.names.end());
  }
}

TEST(CompletionModel, FallsThroughToTheProgramsOptionsItDoesNotNameItself) {
  Program p;
  const std::vector<CommandShape> commands = DescribeCommandLine(p.app);
  // box store reaches the program's --lang through box; run has its own.
  const OptionShape* storeLang = OptionNamed(Command(commands, "box store"), "--lang");
  ASSERT_NE(storeLang, nullptr);
  EXPECT_EQ(storeLang->offer, (Offer{Offer::Kind::Words, {"zh", "en"}}));
  const CommandShape& run = Command(commands, "run");
  // Exactly one: the program's --lang is left out where the subcommand defines that name itself,
  // otherwise it would be listed twice.
  EXPECT_EQ(std::count_if(run.options.begin(), run.options.end(),
                          [](const OptionShape& o) { return o.names == std::vector<std::string>{"--lang"}; }),
            1);
  EXPECT_EQ(OptionNamed(run, "--lang")->offer.kind, Offer::Kind::Nothing);  // its own, unchecked
  EXPECT_EQ(std::count_if(run.options.begin(), run.options.end(),
                          [](const OptionShape& o) { return o.names.front() == "--help"; }),
            1);

  // Without fallthrough a subcommand offers only its own options.
  CLI::App app{"", "other"};
  std::string lang;
  app.add_option("--lang", lang);
  app.add_subcommand("sub", "");
  // The described vector is a temporary that lives to the end of this full expression, long enough
  // for the null check.
  EXPECT_EQ(OptionNamed(Command(DescribeCommandLine(app), "sub"), "--lang"), nullptr);
}

TEST(CompletionModel, OffersFromHintsAndMemberSets) {
  Program p;
  const std::vector<CommandShape> commands = DescribeCommandLine(p.app);
  const CommandShape& run = Command(commands, "run");
  const CommandShape& store = Command(commands, "box store");
  EXPECT_EQ(run.positionals[0].offer, (Offer{Offer::Kind::Files, {"*.HEX", "*.bin"}}));
  EXPECT_EQ(OptionNamed(run, "--model")->offer, (Offer{Offer::Kind::Listing, {"models"}}));
  EXPECT_EQ(OptionNamed(run, "--port")->offer, (Offer{Offer::Kind::Ports, {}}));
  EXPECT_EQ(OptionNamed(run, "--count")->offer.kind, Offer::Kind::Nothing);  // a range is not a set
  EXPECT_EQ(OptionNamed(store, "--dir")->offer, (Offer{Offer::Kind::Directories, {}}));
  // An offer named outright wins over a member set.
  EXPECT_EQ(OptionNamed(store, "--speed")->offer, (Offer{Offer::Kind::Words, {"fast"}}));
}

// Each value a member set offers is one its option accepts, and the
// validators that only offer accept anything: the parse is unchanged.
TEST(CompletionModel, OfferedValuesPassTheOptionsChecks) {
  Program p;
  Parse(p.app, {"--lang", "en"});
  EXPECT_EQ(p.text, "en");
  Program fr;
  EXPECT_THROW(Parse(fr.app, {"--lang", "fr"}), CLI::ValidationError);

  Program q;
  // The name any thing.txt matches neither *.HEX nor *.bin, yet it is accepted: the file hint
  // suggests and does not check.
  Parse(q.app, {"run", "any thing.txt", "-m", "A1", "-p", "/dev/ttyUSB0", "-p", "pts/9"});
  EXPECT_EQ(q.many, (std::vector<std::string>{"/dev/ttyUSB0", "pts/9"}));
  EXPECT_EQ(q.text, "A1");  // the file came first, the model last
  // The model's checker still checks after it was named for its offer.
  Program r;
  EXPECT_THROW(Parse(r.app, {"run", "f.hex", "-m", "B2"}), CLI::ValidationError);
}

TEST(CompletionScript, NamesTheCommandAndLeavesOutTheHiddenOnes) {
  Program p;
  const std::string bash = CompletionScript(p.app, Shell::Bash);
  EXPECT_NE(bash.find("complete -F _tool tool\n"), std::string::npos);
  EXPECT_NE(bash.find("_nr_subs='run box'"), std::string::npos);
  // The case label joins the command path and the positional's number counted from 1, so run|1 is
  // FILE.
  EXPECT_NE(bash.find("'run|1') _nr_offer='files *.hex *.bin'"), std::string::npos);  // patterns in lower case
  EXPECT_EQ(bash.find("secret"), std::string::npos);
  // The subcommand list would end in completion' if the hidden completion command had slipped in.
  EXPECT_EQ(bash.find("completion'"), std::string::npos);
  const std::string zsh = CompletionScript(p.app, Shell::Zsh);
  // rfind with position 0 matches at the start alone: zsh looks for #compdef on the first line.
  EXPECT_EQ(zsh.rfind("#compdef tool\n", 0), 0u);
  EXPECT_NE(zsh.find("_tool() {"), std::string::npos);
  EXPECT_NE(zsh.find("compdef _tool tool"), std::string::npos);
}

TEST(CompletionScript, QuotesWhatTheShellWouldOtherwiseRead) {
  CLI::App app{"", "tool"};
  std::string value;
  app.add_option("--say", value)->check(CLI::IsMember({"it's", "$HOME"}));
  const std::string bash = CompletionScript(app, Shell::Bash);
  // Inside single quotes $HOME stays literal, and the quote in it's is written as close, escaped
  // quote, reopen. The part before the bar is empty because the option belongs to the program
  // itself.
  EXPECT_NE(bash.find(R"('|--say') _nr_offer='words it'\''s $HOME' ;;)"), std::string::npos) << bash;
}

}  // namespace
}  // namespace nrflash::completion
