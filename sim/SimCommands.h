// SPDX-License-Identifier: MIT
// The subcommands of nrflash-sim: what each starts and with which options.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "sim/ProgrammerPeer.h"
#include "sim/SimOptions.h"
#include "sim/TouchSimOptions.h"

namespace nrflash::sim::cli {

// Exit codes, as nrflash-cli uses them.
enum SimExitCode : int {
  kSimExitOk = 0,
  kSimExitFileError = 2,
  kSimExitPtyError = 3,
  kSimExitUsage = 64,
};

// What the command line asked for, filled in while parsing.
struct SimRequest {
  enum class Peer { None, Chip, Downloader, Programmer, Touch };
  Peer peer = Peer::None;
  ChipSimOptions chip;
  DownloaderSimOptions downloader;
  ProgrammerSimOptions programmer;
  TouchSimOptions touch;
  std::string socket;      // programmer: where it listens
  std::string silentAt;    // programmer: stop answering from this request
  std::string unplugAt;    // programmer: close the link at this request
  std::string channels;    // touch board: "0,5,12"
  std::string unreportedThresholds;  // touch board: "5,12"
  std::string model;
  std::string hangUp;
  std::string flashIn;    // chip flash / box target flash at start
  std::string flashOut;   // chip flash / box target flash at exit
  std::string imageOut;   // box / programmer: the image it received, at exit
  std::string link;
  bool stats = false;
};

void AddChipCommand(CLI::App& app, SimRequest& request);
void AddDownloaderCommand(CLI::App& app, SimRequest& request);
void AddProgrammerCommand(CLI::App& app, SimRequest& request);
void AddTouchCommand(CLI::App& app, SimRequest& request);

// Turns the parsed strings into the peer's options (model, hang-up point,
// start flash); an empty string on success, else the message to print and
// `exitCode` set.
std::string CompleteRequest(SimRequest& request, int& exitCode);

}  // namespace nrflash::sim::cli
