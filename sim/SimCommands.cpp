// SPDX-License-Identifier: MIT
#include "sim/SimCommands.h"

#include <fstream>
#include <iterator>

#include "core/CompletionModel.h"
#include "core/ChipCatalog.h"
#include "isp/IspFrames.h"

namespace nrflash::sim::cli {
namespace {

// Checks a --model value against the catalogue (case-insensitive); shell
// completion offers the catalogue's names.
CLI::Validator ChipModelName() {
  std::vector<std::string> names;
  for (const ChipModel& m : ChipCatalog()) names.emplace_back(m.DisplayName);
  return completion::WithOffer(CLI::Validator([](std::string& value) { return CheckChipModelName(value); }, "MODEL"),
                               completion::OffersWords(names));
}

// A CLI11 validator accepts a value by returning an empty string; other text becomes the error
// message. The parsed point is dropped here: CompleteRequest runs the same parser again on the
// stored text, so what passes here also converts there.
CLI::Validator HangUpPointText() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        if (ParseHangUpPoint(value)) return {};
        return "expected handshake, grant, baud-test, model, loader, erase, block:N or reports, not '" + value + "'";
      },
      "STEP");
}

// Works as HangUpPointText does, for the programmer's steps. The message lists the steps by hand,
// so a step added to ParseProgrammerStep must be added here and in the help of the options that
// use it.
CLI::Validator ProgrammerStepText() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        if (ParseProgrammerStep(value)) return {};
        return "expected start, model, flash-id, length, block:N, checksum or file-tag, not '" + value + "'";
      },
      "STEP");
}

constexpr const char* kAdapterLatencyHelp =
    "hand the peer's bytes to the tool only once 62 are waiting or this many ms passed since the first of them, "
    "as a USB-serial adapter's latency timer does (FTDI: 16 by default)";

struct PeerWords {
  const char* model;     // what --model names
  const char* flashIn;
  const char* flashOut;
};

// Binds the options to `r` and `link` by reference. CLI11 writes through these references while
// parsing, after this function has returned, so the request must outlive the parse and stay at its
// address. The chip and the downloader share the text fields in `r`, but each brings its own
// `link`, the base part of its options.
void AddCommonOptions(CLI::App* cmd, SimRequest& r, PeerLinkOptions& link, const PeerWords& words) {
  cmd->add_option("--model,-m", r.model, words.model)->required()->check(ChipModelName());
  cmd->add_option("--link", r.link, "create this symlink to the pty slave (removed on exit)")
      ->check(completion::OffersFiles());
  cmd->add_flag("--wire-time", link.emulateWireTime,
                "take bytes x 10 / baud seconds per frame in each direction, and read the tool's bytes no faster "
                "than the line carries them");
  // The {false} suffix is CLI11's notation for the value a flag stores when it is given: linePace
  // starts as true and --no-line-pace turns it to false.
  cmd->add_flag("--no-line-pace{false}", link.linePace,
                "with --wire-time: take the tool's bytes as fast as they come (only the answers wait)");
  cmd->add_option("--adapter-latency", link.adapterLatencyMs, kAdapterLatencyHelp)->check(CLI::Range(0, 255));
  cmd->add_option("--power-late", link.powerLateMs,
                  "get power this many ms after the tool's first byte; until then stay silent");
  cmd->add_option("--noise", link.noiseBytes, "send this many garbage bytes before the handshake answer");
  cmd->add_flag("--framed-handshake", link.framedHandshake, "answer the handshake as AA 4F 4B x");
  cmd->add_option("--hang-up", r.hangUp, "close the line instead of answering: handshake, grant, baud-test, model, loader, erase, block:N; "
                  "or after the box's first report: reports")
      ->check(HangUpPointText());
  // capture_default_str reads the member at this moment for the help text, so the default (2000
  // here) must be in place before the options are added.
  cmd->add_option("--idle-reset", link.idleResetMs, "end a session after this many ms without a valid frame (0: never)")
      ->capture_default_str();
  // ExistingFile rejects a missing path during the parse; the content is read later, in
  // CompleteRequest. --flash-out has no such check, since its file need not exist before the exit.
  cmd->add_option("--flash-in", r.flashIn, words.flashIn)->check(CLI::ExistingFile)->check(completion::OffersFiles());
  cmd->add_option("--flash-out", r.flashOut, words.flashOut)->check(completion::OffersFiles());
  cmd->add_flag("--stats", r.stats, "on exit, print the peer's counts as JSON on stderr");
}

// Reads the whole file as raw bytes: the stream buffer iterators skip no white space, and binary
// mode translates nothing. Former content of `out` is replaced. An empty file counts as a success
// and leaves `out` empty, which for a start flash means all erased.
bool ReadFile(const std::string& path, std::vector<std::uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

// Adding the command only binds its options; the callback at the end records the chosen peer once
// this subcommand was parsed. Until then r.peer keeps its value.
void AddChipCommand(CLI::App& app, SimRequest& r) {
  CLI::App* cmd = app.add_subcommand("chip", "Simulate a chip's ISP boot loader on a pseudo-terminal");
  ChipSimOptions& o = r.chip;
  AddCommonOptions(cmd, r, o,
                   {"chip model, e.g. NR7QKM1003", "start with this flash content (rest erased)",
                    "on exit, write the chip's flash to this file"});
  // Index 0 is excluded because in a request it means AUTO, so it cannot be the answer to AUTO.
  // The upper bound is the last index of the table, with the size cast to int first because the
  // option's value is a signed int.
  cmd->add_option("--auto-baud", o.autoBaudIndex, "baud index granted when the tool asks for AUTO (0)")
      ->check(CLI::Range(1, static_cast<int>(BaudRateTable.size()) - 1))
      ->capture_default_str();
  cmd->add_option("--write-time", o.flashWriteUs, "microseconds one FLASH block write takes");
  // refuseBlock is an optional that is set only when the option is given, so block 0 can be
  // refused too, and leaving the option out refuses none. The captured `o` refers to r.chip and
  // not to a local object, so the lambda may run after this function has returned.
  cmd->add_option_function<std::uint32_t>(
      "--refuse-block", [&o](const std::uint32_t& block) { o.refuseBlock = block; },
      "refuse the first write of this FLASH block, leaving it corrupted");
  cmd->add_flag("--wrong-model", o.wrongModel, "answer every model check as another model");
  cmd->add_flag("--refuse-erase", o.refuseErase, "refuse the FLASH erase");
  cmd->callback([&r] { r.peer = SimRequest::Peer::Chip; });
}

void AddDownloaderCommand(CLI::App& app, SimRequest& r) {
  CLI::App* cmd = app.add_subcommand("downloader", "Simulate a downloader box and its target on a pseudo-terminal");
  DownloaderSimOptions& o = r.downloader;
  AddCommonOptions(cmd, r, o,
                   {"model of the chip in the target socket", "start with this target flash (rest erased)",
                    "on exit, write the target's flash to this file"});
  cmd->add_flag("--no-target", o.noTarget, "no chip in the target socket");
  cmd->add_flag("--wrong-target", o.wrongTargetModel, "the target is another model than the image's");
  cmd->add_flag("--power-on", o.targetPowerOn, "target power is still on when the box starts");
  // Also an optional: a given 0 differs from an option left out, which means that the power is not
  // missing at all.
  cmd->add_option_function<std::uint32_t>(
      "--power-missing", [&o](const std::uint32_t& ms) { o.powerMissingMs = ms; },
      "target power is missing and comes after this many ms");
  cmd->add_option("--target-block-time", o.targetBlockUs, "microseconds per target block")->capture_default_str();
  cmd->add_option("--image-out", r.imageOut, "on exit, write the image the box received to this file")
      ->check(completion::OffersFiles());
  cmd->callback([&r] { r.peer = SimRequest::Peer::Downloader; });
}

// Does not use AddCommonOptions: this peer listens on a Unix socket and takes no pty link, line or
// start flash options. It has no --model either, so CompleteRequest must deal with it before the
// model lookup.
void AddProgrammerCommand(CLI::App& app, SimRequest& r) {
  CLI::App* cmd =
      app.add_subcommand("programmer", "Simulate the USB offline programmer on a Unix SOCK_SEQPACKET socket");
  ProgrammerSimOptions& o = r.programmer;
  cmd->add_option("--socket", r.socket, "listen on this socket path (what --programmer-socket names)")
      ->required()
      ->check(completion::OffersFiles());
  cmd->add_option("--report-interval", o.reportIntervalUs, "microseconds between input reports, at least")
      ->capture_default_str();
  cmd->add_flag("--wrong-checksum", o.wrongChecksum, "answer the checksum query with a wrong value");
  cmd->add_flag("--refuse-model", o.refuseModel, "answer the model report with neither flag set");
  cmd->add_option("--silent-at", r.silentAt, "stop answering at: start, model, flash-id, length, block:N, checksum, file-tag")
      ->check(ProgrammerStepText());
  cmd->add_option("--unplug-at", r.unplugAt, "close the link instead of answering this request, once")
      ->check(ProgrammerStepText());
  cmd->add_option("--burn-every", o.burnEveryMs, "run a burn cycle this often (ms) once an image is stored (0: on SIGUSR1 only)")
      ->capture_default_str();
  cmd->add_option("--burn-step", o.burnStepMs, "milliseconds between the statuses of a burn cycle")->capture_default_str();
  cmd->add_option("--chip1-fails-every", o.chip1FailsEvery, "chip 1 fails in every n-th cycle (0: never)");
  cmd->add_option("--chip2-fails-every", o.chip2FailsEvery, "chip 2 fails in every n-th cycle (0: never)");
  cmd->add_flag("--preloaded", o.preloaded, "start with an image stored, as after an earlier download");
  cmd->add_option("--image-out", r.imageOut, "on exit, write the image the programmer received to this file")
      ->check(completion::OffersFiles());
  cmd->add_flag("--stats", r.stats, "on exit, print the programmer's counts as JSON on stderr");
  cmd->callback([&r] { r.peer = SimRequest::Peer::Programmer; });
}

// Registers its line options itself, because AddCommonOptions would also demand --model and offer
// flash files, which a touch request does not have.
void AddTouchCommand(CLI::App& app, SimRequest& r) {
  CLI::App* cmd = app.add_subcommand("touch", "Simulate a touch debug board and its touch-key target on a pseudo-terminal");
  TouchSimOptions& o = r.touch;
  cmd->add_option("--link", r.link, "create this symlink to the pty slave (removed on exit)")
      ->check(completion::OffersFiles());
  cmd->add_flag("--wire-time", o.emulateWireTime, "take bytes x 10 / baud seconds per frame in each direction");
  cmd->add_flag("--no-line-pace{false}", o.linePace, "with --wire-time, read the tool's bytes as fast as they come");
  // When ParseTouchChannels refuses the text, `why` becomes the parse error. On success the list
  // is dropped and CompleteRequest parses the stored text again.
  cmd->add_option("--channels", r.channels, "TP numbers of the active channels in slot order, e.g. 0,5,12")
      ->check(CLI::Validator(
          [](std::string& value) {
            std::string why;
            return ParseTouchChannels(value, &why) ? std::string() : why;
          },
          "TP,TP,..."));
  cmd->add_option("--adapter-latency", o.adapterLatencyMs, kAdapterLatencyHelp)->check(CLI::Range(0, 255));
  cmd->add_flag("--silent", o.silent, "answer nothing (a board without power)");
  cmd->add_flag("--refuse-target", o.refuseTarget, "acknowledge the connect but report that the target is not reached");
  // Stored in the same r.hangUp as for the chip and the downloader, but with other steps (poll:N
  // here, block:N there), so CompleteRequest must pick the parser by the peer.
  cmd->add_option("--hang-up", r.hangUp, "close the line at: connect, target, poll:N")
      ->check(CLI::Validator(
          [](std::string& value) -> std::string {
            if (ParseTouchHangUpPoint(value)) return {};
            return "expected connect, target or poll:N, not '" + value + "'";
          },
          "STEP"));
  cmd->add_flag("--ignore-threshold-writes", o.ignoreThresholdWrites, "read threshold writes but keep the old thresholds");
  cmd->add_option("--unreported-thresholds", r.unreportedThresholds,
                  "TP numbers whose thresholds the threshold report leaves out, e.g. 5,12")
      ->check(CLI::Validator(
          [](std::string& value) {
            std::string why;
            return ParseTouchChannels(value, &why) ? std::string() : why;
          },
          "TP,TP,..."));
  cmd->add_option("--poll-work-us", o.pollWorkUs, "microseconds the board takes before it answers a poll")
      ->capture_default_str();
  cmd->add_option("--target-delay", o.targetDelayMs, "ms from the connect acknowledgement to the target report")
      ->capture_default_str();
  cmd->add_option("--idle-reset", o.idleResetMs, "back to 1200 baud after this many ms without a frame (0: never)")
      ->capture_default_str();
  cmd->add_flag("--stats", r.stats, "on exit, print the board's counts as JSON on stderr");
  cmd->callback([&r] { r.peer = SimRequest::Peer::Touch; });
}

// Call it after the parse, when r.peer and the texts are set. exitCode is written on failure only,
// so it says nothing after a success unless the caller set it before. A failure can leave `r`
// partly filled, for example with a start flash that is too long, so no peer should be started
// from it.
std::string CompleteRequest(SimRequest& r, int& exitCode) {
  if (r.peer == SimRequest::Peer::Touch) {
    // Both were checked by the parser.
    if (!r.channels.empty()) r.touch.channels = *ParseTouchChannels(r.channels);
    // The result is dereferenced without a test, which holds because the option's validator
    // accepted the same text. An empty text means the option was not given, and the default stays.
    if (!r.unreportedThresholds.empty()) r.touch.unreportedThresholds = *ParseTouchChannels(r.unreportedThresholds);
    if (!r.hangUp.empty()) r.touch.hangUp = ParseTouchHangUpPoint(r.hangUp);
    return {};
  }
  if (r.peer == SimRequest::Peer::Programmer) {
    if (!r.silentAt.empty()) r.programmer.silentAt = ParseProgrammerStep(r.silentAt);
    if (!r.unplugAt.empty()) r.programmer.unplugAt = ParseProgrammerStep(r.unplugAt);
    return {};
  }
  const ChipModel* model = FindChipByName(r.model);  // checked by the parser
  if (model == nullptr) {
    exitCode = kSimExitUsage;
    return "unknown model '" + r.model + "'";
  }
  // The casts give both branches one type: the two option structs are siblings, which the
  // conditional operator cannot join by itself. Casting to a reference makes no copy, so the
  // hang-up point set below lands in the chosen options.
  PeerLinkOptions& link = r.peer == SimRequest::Peer::Chip ? static_cast<PeerLinkOptions&>(r.chip)
                                                          : static_cast<PeerLinkOptions&>(r.downloader);
  if (!r.hangUp.empty()) link.hangUp = ParseHangUpPoint(r.hangUp);

  std::vector<std::uint8_t>& flash = r.peer == SimRequest::Peer::Chip ? r.chip.initialFlash : r.downloader.targetFlash;
  if (!r.flashIn.empty()) {
    if (!ReadFile(r.flashIn, flash)) {
      exitCode = kSimExitFileError;
      return "cannot read " + r.flashIn;
    }
    // A peer ignores excess bytes without a word, so a file that is too long is refused here. One
    // of exactly the capacity passes, and a shorter one leaves the rest of the flash erased (FF).
    if (flash.size() > FlashCapacityOf(model->code)) {
      exitCode = kSimExitFileError;
      return r.flashIn + " holds " + std::to_string(flash.size()) + " bytes, more than the " +
             std::to_string(FlashCapacityOf(model->code)) + " bytes of " + std::string(model->DisplayName);
    }
  }
  // Both peers' options get the model, whichever was chosen, which saves a branch.
  r.chip.model = model->code;
  r.downloader.targetModel = model->code;
  return {};
}

}  // namespace nrflash::sim::cli
