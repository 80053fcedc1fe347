// SPDX-License-Identifier: MIT
#include "core/CompletionScript.h"

#include <cctype>
#include <cstdio>
#include <memory>

#include "core/CompletionModel.h"

namespace nrflash::completion {
namespace {

// Both shells read the same two data functions:
//   @F@_command PATH      sets _nr_subs, _nr_valopts (options that take a
//                         value), _nr_flags and _nr_positionals (a count)
//   @F@_offer PATH WHERE  sets _nr_offer for an option's value or positional
//                         number WHERE: the kind, then its words
// and walk the words typed so far the same way: options and their values,
// then subcommands, then positionals; after "--" only positionals.

constexpr const char* kHelpers = R"SH(@F@_has() {
  case " $1 " in *" $2 "*) return 0 ;; esac
  return 1
}
)SH";

// The main function replays the words before the cursor to find the command path, the number of
// positionals given and whether "--" was passed, then decides what the current word is. Its _nr_
// variables are local, yet the generated data functions can set them because bash scopes
// dynamically. With "=" among bash's word breaks, `--model=NR` arrives as --model, = and NR, so
// prev is "=" and the option stands two words back; without it the word stays whole, and the
// replies need the `--model=` prefix put back.
constexpr const char* kBashDriver = R"SH(
@F@_lines() {
  local line
  while IFS= read -r line; do COMPREPLY+=("$line"); done
}

# The words that start with the word so far, taken as they stand (compgen -W
# would expand them).
@F@_words() {
  local cur=$1 w
  shift
  for w in "$@"; do
    [[ -n $w && $w == "$cur"* ]] && COMPREPLY+=("$w")
  done
  return 0
}

# Files whose names match one of the (lowercase) patterns in any case, and folders.
@F@_files() {
  local cur=$1 f p
  shift
  compopt -o filenames 2>/dev/null
  while IFS= read -r f; do
    if [[ -d $f || $# -eq 0 ]]; then
      COMPREPLY+=("$f")
      continue
    fi
    for p in "$@"; do
      if [[ ${f,,} == $p ]]; then
        COMPREPLY+=("$f")
        break
      fi
    done
  done < <(compgen -f -- "$cur")
}

# Serial ports: USB adapters, pseudo-terminals (/dev/pts/N, as the simulators
# give them), on-board ttyS only when asked for; a path elsewhere (a symlink)
# as a file.
@F@_ports() {
  local cur=$1 d
  local -a found=()
  for d in /dev/ttyUSB* /dev/ttyACM* /dev/ttyAMA* /dev/rfcomm* /dev/pts/[0-9]*; do
    [[ -e $d ]] && found+=("$d")
  done
  if [[ $cur == /dev/ttyS* || $cur == ttyS* ]]; then
    for d in /dev/ttyS*; do [[ -e $d ]] && found+=("$d"); done
  fi
  if [[ -z $cur || $cur == /dev/* ]]; then
    compopt -o filenames 2>/dev/null
    @F@_words "$cur" "${found[@]}"
  elif [[ $cur == */* ]]; then
    @F@_files "$cur"
  else
    found=("${found[@]#/dev/}")
    @F@_words "$cur" "${found[@]/#pts\/*/}"
  fi
}

# The first column of what the program prints for these arguments, below its header row.
@F@_listing() {
  local cur=$1 prog=${COMP_WORDS[0]}
  shift
  [[ $prog == \~/* ]] && prog=$HOME/${prog#\~/}
  command -v "$prog" >/dev/null 2>&1 || prog=@CMD@
  local -a run=("$prog")
  command -v timeout >/dev/null 2>&1 && run=(timeout 5 "$prog")
  local -a listed
  mapfile -t listed < <("${run[@]}" "$@" 2>/dev/null </dev/null | awk 'NR > 1 && NF { print $1 }')
  @F@_words "$cur" "${listed[@]}"
}

@F@_reply() {
  local -a offer
  read -r -a offer <<<"$_nr_offer"
  case ${offer[0]} in
    words) @F@_words "$1" "${offer[@]:1}" ;;
    files) @F@_files "$1" "${offer[@]:1}" ;;
    dirs)
      compopt -o filenames 2>/dev/null
      @F@_lines < <(compgen -d -- "$1")
      ;;
    ports) @F@_ports "$1" ;;
    listing) @F@_listing "$1" "${offer[@]:1}" ;;
  esac
}

@F@() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev= prefix=
  (( COMP_CWORD > 0 )) && prev=${COMP_WORDS[COMP_CWORD-1]}
  local _nr_path= _nr_subs= _nr_valopts= _nr_flags= _nr_positionals=0 _nr_offer= _nr_npos=0 _nr_i=1 _nr_w= _nr_optsdone= _nr_opt=
  COMPREPLY=()
  @F@_command ''
  while (( _nr_i < COMP_CWORD )); do
    _nr_w=${COMP_WORDS[_nr_i]}
    if [[ -n $_nr_optsdone ]]; then
      _nr_npos=$((_nr_npos + 1))
    elif [[ $_nr_w == -- ]]; then
      _nr_optsdone=1
    elif [[ $_nr_w == -?* ]]; then
      if @F@_has "$_nr_valopts" "$_nr_w"; then
        # Its value; bash splits --opt=value into --opt, = and value.
        _nr_i=$((_nr_i + 1))
        [[ ${COMP_WORDS[_nr_i]} == = ]] && _nr_i=$((_nr_i + 1))
      fi
    elif @F@_has "$_nr_subs" "$_nr_w"; then
      _nr_path=${_nr_path:+$_nr_path }$_nr_w
      _nr_npos=0
      @F@_command "$_nr_path"
    else
      _nr_npos=$((_nr_npos + 1))
    fi
    _nr_i=$((_nr_i + 1))
  done

  if [[ -z $_nr_optsdone ]]; then
    if [[ $cur == = && $prev == -?* ]]; then
      _nr_opt=$prev
      cur=
    elif [[ $prev == = ]] && (( COMP_CWORD > 1 )); then
      _nr_opt=${COMP_WORDS[COMP_CWORD-2]}
    elif [[ $cur == --*=* ]]; then
      _nr_opt=${cur%%=*}
      prefix=$_nr_opt=
      cur=${cur#*=}
    elif [[ $prev == -?* ]]; then
      _nr_opt=$prev
    fi
    if [[ -n $_nr_opt ]] && @F@_has "$_nr_valopts" "$_nr_opt"; then
      @F@_offer "$_nr_path" "$_nr_opt"
      @F@_reply "$cur"
      [[ -n $prefix ]] && COMPREPLY=("${COMPREPLY[@]/#/$prefix}")
      return 0
    fi
    if [[ $cur == -* ]]; then
      @F@_words "$cur" $_nr_valopts $_nr_flags
      return 0
    fi
    [[ -n $_nr_subs ]] && @F@_words "$cur" $_nr_subs
  fi
  if (( _nr_npos < _nr_positionals )); then
    @F@_offer "$_nr_path" $((_nr_npos + 1))
    @F@_reply "$cur"
  elif [[ -z $_nr_subs && -z $_nr_optsdone ]]; then
    @F@_words "$cur" $_nr_valopts $_nr_flags
  fi
  return 0
}

complete -F @F@ @CMD@
)SH";

// Takes the same steps as the bash driver under zsh's rules. `words` counts from 1, so the first
// word after the program is number 2. Unquoted variables are not split, hence ${=...} wherever a
// list is needed, and (N) lets a pattern without matches vanish instead of raising an error.
// `--opt=value` stays one word here; compset -P moves the part up to "=" out of PREFIX, so that
// the offers are matched against the value alone.
constexpr const char* kZshDriver = R"SH(
@F@_reply() {
  local -a offer
  offer=(${=_nr_offer})
  case ${offer[1]} in
    words) compadd -- ${offer[2,-1]} ;;
    files)
      if (( ${#offer} > 1 )); then
        _files -g "(#i)(${(j:|:)offer[2,-1]})"
      else
        _files
      fi
      ;;
    dirs) _files -/ ;;
    ports) @F@_ports ;;
    listing) @F@_listing ${offer[2,-1]} ;;
  esac
}

# Serial ports: USB adapters, pseudo-terminals, on-board ttyS only when asked
# for; a path elsewhere (a symlink) as a file.
@F@_ports() {
  local -a found
  found=(/dev/ttyUSB*(N) /dev/ttyACM*(N) /dev/ttyAMA*(N) /dev/rfcomm*(N) /dev/pts/<->(N))
  [[ $PREFIX == (/dev/|)ttyS* ]] && found+=(/dev/ttyS*(N))
  if [[ -z $PREFIX || $PREFIX == /dev/* ]]; then
    compadd -a found
  elif [[ $PREFIX == */* ]]; then
    _files
  else
    compadd -- ${${found:#/dev/pts/*}#/dev/}
  fi
}

# The first column of what the program prints for these arguments, below its header row.
@F@_listing() {
  local prog=${words[1]}
  [[ $prog == '~/'* ]] && prog=$HOME/${prog#'~/'}
  (( $+commands[$prog] )) || [[ -x $prog ]] || prog=@CMD@
  compadd -- ${(f)"$("$prog" "$@" 2>/dev/null </dev/null | awk 'NR > 1 && NF { print $1 }')"}
}

@ZF@() {
  local _nr_path= _nr_subs= _nr_valopts= _nr_flags= _nr_positionals=0 _nr_offer= _nr_npos=0 _nr_i=2 _nr_w= _nr_optsdone= _nr_opt=
  local prev=${words[CURRENT-1]}
  @F@_command ''
  while (( _nr_i < CURRENT )); do
    _nr_w=${words[_nr_i]}
    if [[ -n $_nr_optsdone ]]; then
      _nr_npos=$((_nr_npos + 1))
    elif [[ $_nr_w == -- ]]; then
      _nr_optsdone=1
    elif [[ $_nr_w == -?* ]]; then
      @F@_has "$_nr_valopts" "$_nr_w" && _nr_i=$((_nr_i + 1))
    elif @F@_has "$_nr_subs" "$_nr_w"; then
      _nr_path=${_nr_path:+$_nr_path }$_nr_w
      _nr_npos=0
      @F@_command "$_nr_path"
    else
      _nr_npos=$((_nr_npos + 1))
    fi
    _nr_i=$((_nr_i + 1))
  done

  if [[ -z $_nr_optsdone ]]; then
    if [[ $PREFIX == --*=* ]] && @F@_has "$_nr_valopts" "${PREFIX%%=*}"; then
      @F@_offer "$_nr_path" "${PREFIX%%=*}"
      compset -P '*='
      @F@_reply
      return
    fi
    if (( CURRENT > 2 )) && [[ $prev == -?* ]] && @F@_has "$_nr_valopts" "$prev"; then
      @F@_offer "$_nr_path" "$prev"
      @F@_reply
      return
    fi
    if [[ $PREFIX == -* ]]; then
      compadd -- ${=_nr_valopts} ${=_nr_flags}
      return
    fi
    [[ -n $_nr_subs ]] && compadd -- ${=_nr_subs}
  fi
  if (( _nr_npos < _nr_positionals )); then
    @F@_offer "$_nr_path" $((_nr_npos + 1))
    @F@_reply
  elif [[ -z $_nr_subs && -z $_nr_optsdone ]]; then
    compadd -- ${=_nr_valopts} ${=_nr_flags}
  fi
}

# Autoloaded from $fpath (this file is then the function's first body):
# complete now; sourced: register.
if [[ ${funcstack[1]} == @ZF@ ]]; then
  @ZF@ "$@"
else
  compdef @ZF@ @CMD@
fi
)SH";

// Makes one single-quoted shell word, in which $, backticks and * stand for themselves. A quote
// inside closes the string, follows escaped and opens it again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The scripts split these lists at spaces again, so a word must not contain one. Words that are
// all empty give an empty text, which OfferText relies on.
std::string Joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The text that _nr_offer receives. Its first word selects the branch in @F@_reply, so it must
// match the case labels of both drivers; "nothing" matches none and offers nothing.
std::string OfferText(const Offer& offer) {
  switch (offer.kind) {
    // An empty list turns into "nothing", for which DataFunctions writes no entry.
    case Offer::Kind::Words: return Joined(offer.words).empty() ? "nothing" : "words " + Joined(offer.words);
    case Offer::Kind::Files: {
      std::string text = "files";
      // The bash driver compares patterns with the lowercased file name, so "*.HEX" has to become
      // "*.hex" to match at all.
      for (const std::string& p : offer.words) text += " " + Lower(p);
      return text;
    }
    case Offer::Kind::Directories: return "dirs";
    case Offer::Kind::Ports: return "ports";
    case Offer::Kind::Listing: return "listing " + Joined(offer.words);
    case Offer::Kind::Nothing: break;
  }
  return "nothing";
}

// `from` must not be empty: an empty text is found at every position, and the loop would not end.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement that contains `from` is not
  // replaced again.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Writes the command line's shape as two shell functions, each a single case statement, in syntax
// that bash and zsh share. They only assign variables; the drivers hold the logic. The @F@ in
// their names is filled in by CompletionScript.
std::string DataFunctions(const std::vector<CommandShape>& commands) {
  std::string shapes = "@F@_command() {\n  case $1 in\n";
  // The quoted bar joins path and place into one key: the first positional of "programmer
  // download" is looked up as `programmer download|1`, and one of the program itself, whose path
  // is empty, as `|1`.
  std::string offers = "@F@_offer() {\n  case $1'|'$2 in\n";
  for (const CommandShape& c : commands) {
    std::vector<std::string> valueOptions;
    std::vector<std::string> flags;
    for (const OptionShape& o : c.options) {
      for (const std::string& name : o.names) (o.takesValue ? valueOptions : flags).push_back(name);
      const std::string text = OfferText(o.offer);
      // No entry is needed for these, as the final `*)` branch answers "nothing".
      if (!o.takesValue || text == "nothing") continue;
      std::string keys;
      // The names of one option share a branch: --model and -m of the program itself give
      // '|--model'|'|-m'. The bars inside the quotes belong to the keys, the one between them
      // separates the patterns.
      for (const std::string& name : o.names) keys += (keys.empty() ? "" : "|") + Quoted(c.path + "|" + name);
      offers += "    " + keys + ") _nr_offer=" + Quoted(text) + " ;;\n";
    }
    for (std::size_t i = 0; i < c.positionals.size(); ++i) {
      const std::string text = OfferText(c.positionals[i].offer);
      if (text != "nothing") {
        // Numbered from 1, because the drivers ask for _nr_npos + 1.
        offers += "    " + Quoted(c.path + "|" + std::to_string(i + 1)) + ") _nr_offer=" + Quoted(text) + " ;;\n";
      }
    }
    // Each branch sets all four variables, since a driver calls this function again after every
    // subcommand and would otherwise keep the parent's values. The count includes positionals that
    // offer nothing, so the numbers of later ones still fit.
    shapes += "    " + Quoted(c.path) + ")\n      _nr_subs=" + Quoted(Joined(c.subcommands)) +
              "\n      _nr_valopts=" + Quoted(Joined(valueOptions)) + "\n      _nr_flags=" + Quoted(Joined(flags)) +
              "\n      _nr_positionals=" + std::to_string(c.positionals.size()) + "\n      ;;\n";
  }
  // A path without a branch clears everything, so nothing is left over from the previous call.
  shapes += "    *) _nr_subs= _nr_valopts= _nr_flags= _nr_positionals=0 ;;\n  esac\n}\n\n";
  offers += "    *) _nr_offer=nothing ;;\n  esac\n}\n\n";
  return shapes + offers;
}

// Maps a command to a name both shells accept for a function: nrflash-cli becomes _nrflash_cli.
// The cast keeps std::isalnum defined for bytes above 0x7F.
std::string FunctionName(const std::string& command) {
  std::string name = "_";
  for (const char c : command) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

}  // namespace

// Joins the header, the data functions, the shared helper and the shell's driver. The driver comes
// last because it ends with the code that registers the completion, or runs it at once when zsh
// autoloads the file.
std::string CompletionScript(CLI::App& app, Shell shell) {
  const std::string command = app.get_name();
  // zsh's compinit looks for #compdef on the first line of a file, so nothing may be put before
  // it.
  std::string script = shell == Shell::Bash
                           ? "# bash completion for " + command + ", written by `" + command + " completion bash`.\n\n"
                           : "#compdef " + command + "\n# zsh completion for " + command + ", written by `" +
                                 command + " completion zsh`.\n\n";
  script += DataFunctions(DescribeCommandLine(app));
  script += kHelpers;
  script += shell == Shell::Bash ? kBashDriver : kZshDriver;
  // Replaced only now, as the generated functions contain placeholders too. For nrflash-cli, @F@
  // becomes _nrflash_cli and @ZF@ becomes _nrflash-cli, the name with the hyphen kept that zsh
  // uses for the main function. "@F@" does not occur within "@ZF@", so the order of these calls
  // does not matter.
  ReplaceAll(script, "@F@", FunctionName(command));
  ReplaceAll(script, "@ZF@", "_" + command);
  ReplaceAll(script, "@CMD@", command);
  return script;
}

// The callback keeps a reference to `app`, so `app` must stay where it is until parsing is over.
CLI::App* AddCompletionCommand(CLI::App& app, std::function<void(bool written)> done) {
  CLI::App* cmd = app.add_subcommand("completion", "Print the shell completion script for " + app.get_name());
  // An empty group hides the command from the help, and Describe leaves it out of the generated
  // script as well.
  cmd->group("");
  // Shared because parsing fills the string after this function has returned, and the callback
  // reads it later still.
  auto shell = std::make_shared<std::string>();
  // With the argument required and limited to these two values, the callback can take whatever is
  // not "zsh" as bash.
  cmd->add_option("SHELL", *shell, "bash or zsh")->required()->check(CLI::IsMember({"bash", "zsh"}));
  cmd->callback([&app, shell, done = std::move(done)] {
    // Built when the command runs and not when it is added, so options and subcommands added to
    // `app` in between are included.
    const std::string script = CompletionScript(app, *shell == "zsh" ? Shell::Zsh : Shell::Bash);
    // Output to stdout may sit in a buffer, so an error such as a full disk can first show at the
    // flush. Both steps must succeed to count as written.
    const bool written = std::fwrite(script.data(), 1, script.size(), stdout) == script.size() &&
                         std::fflush(stdout) == 0;
    // Called after a failed write too; what follows from the result is up to the caller.
    done(written);
  });
  return cmd;
}

}  // namespace nrflash::completion
