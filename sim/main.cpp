// SPDX-License-Identifier: MIT
// nrflash-sim: a simulated chip boot loader, downloader box or touch debug
// board on a pty, or the simulated offline programmer on a Unix socket.
//
// Prints the pty slave path or the socket path (one line), optionally links
// a fixed path to the pty, and serves the tool until SIGINT or SIGTERM;
// then writes what it was asked to keep and removes the link. SIGUSR1 makes
// the programmer run a burn cycle.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/CompletionScript.h"
#include "sim/ProgrammerServer.h"
#include "sim/PtyPeer.h"
#include "sim/SimCommands.h"

namespace {

using namespace nrflash::sim;
using namespace nrflash::sim::cli;
namespace fs = std::filesystem;

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so a full disk may show only now. A failed open or
  // write stays recorded in the stream, and the one test below covers all of them.
  out.close();
  return static_cast<bool>(out);
}

// Replaces a symlink left by an earlier run, never a real file.
bool MakeLink(const std::string& link, const std::string& target) {
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose pty is long gone is still found and
  // replaced. A real file stays, and create_symlink then fails with an error.
  if (fs::is_symlink(fs::symlink_status(link, ec))) fs::remove(link, ec);
  fs::create_symlink(target, link, ec);
  if (ec) std::fprintf(stderr, "nrflash-sim: cannot link %s: %s\n", link.c_str(), ec.message().c_str());
  return !ec;
}

void RemoveLink(const std::string& link, const std::string& target) {
  std::error_code ec;
  // The link is removed only while it still leads to this run's pty; another run may have pointed
  // it elsewhere meanwhile.
  if (fs::is_symlink(fs::symlink_status(link, ec)) && fs::read_symlink(link, ec) == fs::path(target)) {
    fs::remove(link, ec);
  }
}

// Writes one line of JSON to stderr, which leaves stdout to the path alone.
void PrintStats(const SimCounters& c) {
  std::fprintf(stderr,
               "{\"handshakes\": %llu, \"frames\": %llu, \"bad_frames\": %llu, \"blocks_written\": %llu, "
               "\"loader_blocks\": %llu, \"erases\": %llu, \"page_erases\": %llu, \"refusals\": %llu, "
               "\"reports\": %llu, \"bytes_in\": %llu, \"bytes_out\": %llu, \"garbled_in\": %llu, "
               "\"garbled_out\": %llu, \"bytes_unpowered\": %llu, \"bytes_before_first_frame\": %llu, "
               "\"wire_seconds\": %.6f, \"flash_seconds\": %.6f, \"adapter_hold_seconds\": %.6f}\n",
               static_cast<unsigned long long>(c.handshakesAnswered), static_cast<unsigned long long>(c.framesReceived),
               static_cast<unsigned long long>(c.badFrames), static_cast<unsigned long long>(c.blocksWritten),
               static_cast<unsigned long long>(c.loaderBlocksWritten), static_cast<unsigned long long>(c.erases),
               static_cast<unsigned long long>(c.pageErases), static_cast<unsigned long long>(c.refusals),
               static_cast<unsigned long long>(c.reportsSent), static_cast<unsigned long long>(c.bytesIn),
               static_cast<unsigned long long>(c.bytesOut), static_cast<unsigned long long>(c.garbledIn),
               static_cast<unsigned long long>(c.garbledOut), static_cast<unsigned long long>(c.bytesUnpowered),
               static_cast<unsigned long long>(c.bytesBeforeFirstFrame), c.wireSeconds, c.flashSeconds,
               c.adapterHoldSeconds);
}

void PrintProgrammerStats(const ProgrammerPeerState& s) {
  std::fprintf(stderr,
               "{\"stored\": %s, \"reports_in\": %llu, \"bad_reports\": %llu, \"data_blocks\": %llu, "
               "\"reports_out\": %llu, \"burn_cycles\": %u, \"chips_burned\": %u, \"chips_failed\": %u, "
               "\"limit\": %u, \"limit_on\": %s}\n",
               s.stored ? "true" : "false", static_cast<unsigned long long>(s.reportsIn),
               static_cast<unsigned long long>(s.badReports), static_cast<unsigned long long>(s.dataBlocks),
               static_cast<unsigned long long>(s.reportsOut), s.burnCycles, s.chipsBurned, s.chipsFailed, s.limit,
               s.limitOn ? "true" : "false");
}

// Runs the programmer until a stop signal comes. The caller must already have blocked the signals
// in the set, since sigwait needs them blocked; each SIGUSR1 starts a burn cycle and the wait goes
// on.
int ServeProgrammer(SimRequest& request, const sigset_t& stopSignals) {
  std::string error;
  std::unique_ptr<ProgrammerServer> server = ProgrammerServer::Listen(request.programmer, request.socket, &error);
  if (!server) {
    std::fprintf(stderr, "nrflash-sim: cannot listen: %s\n", error.c_str());
    return kSimExitPtyError;
  }
  std::printf("%s\n", server->Path().c_str());
  // Into a pipe stdout is fully buffered, so without the flush a script waiting for the path would
  // not get it while the server runs.
  std::fflush(stdout);
  int signal = 0;
  while (sigwait(&stopSignals, &signal) == 0 && signal == SIGUSR1) server->TriggerBurnCycle();
  // Stopped before the state is read, so the image and the numbers written below are the final
  // ones.
  server->Stop();

  int exitCode = kSimExitOk;
  const ProgrammerPeerState state = server->State();
  // A failed write only sets the exit code; the statistics are still printed.
  if (!request.imageOut.empty() && !WriteFile(request.imageOut, state.image)) {
    std::fprintf(stderr, "nrflash-sim: cannot write %s\n", request.imageOut.c_str());
    exitCode = kSimExitFileError;
  }
  if (request.stats) PrintProgrammerStats(state);
  return exitCode;
}

int Serve(SimRequest& request) {
  int exitCode = kSimExitOk;
  // A non-empty text means the request cannot be served, and the exit code filled in along with it
  // is returned.
  if (const std::string why = CompleteRequest(request, exitCode); !why.empty()) {
    std::fprintf(stderr, "nrflash-sim: %s\n", why.c_str());
    return exitCode;
  }

  // Blocked before the peer's thread starts, so only sigwait below sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Added for the programmer only: the single sigwait further down takes whatever signal of the
  // set arrives as the order to stop.
  if (request.peer == SimRequest::Peer::Programmer) sigaddset(&stopSignals, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  if (request.peer == SimRequest::Peer::Programmer) return ServeProgrammer(request, stopSignals);

  std::string error;
  std::unique_ptr<PtyPeer> peer;
  switch (request.peer) {
    case SimRequest::Peer::Chip:
      peer = PtyPeer::StartChip(request.chip, &error);
      break;
    case SimRequest::Peer::Touch:
      peer = PtyPeer::StartTouchBoard(request.touch, &error);
      break;
    // The programmer has returned above, so what remains here is the downloader box.
    default:
      peer = PtyPeer::StartDownloader(request.downloader, &error);
      break;
  }
  if (!peer) {
    std::fprintf(stderr, "nrflash-sim: cannot open a pseudo-terminal: %s\n", error.c_str());
    return kSimExitPtyError;
  }
  // Linked before the path is printed, so whoever reads that line can open the fixed path right
  // away. On failure the peer is destroyed with its unique_ptr.
  if (!request.link.empty() && !MakeLink(request.link, peer->SlavePath())) return kSimExitPtyError;
  std::printf("%s\n", peer->SlavePath().c_str());
  std::fflush(stdout);

  int signal = 0;
  sigwait(&stopSignals, &signal);
  // The peer is stopped but not destroyed: its slave path, flash, image and counters are all read
  // below.
  peer->Stop();

  if (!request.link.empty()) RemoveLink(request.link, peer->SlavePath());
  // Each output is tried even if another failed, and one failure is enough to make the exit code
  // kSimExitFileError.
  if (!request.flashOut.empty() && !WriteFile(request.flashOut, peer->Flash())) {
    std::fprintf(stderr, "nrflash-sim: cannot write %s\n", request.flashOut.c_str());
    exitCode = kSimExitFileError;
  }
  if (!request.imageOut.empty() && !WriteFile(request.imageOut, peer->StoredImage())) {
    std::fprintf(stderr, "nrflash-sim: cannot write %s\n", request.imageOut.c_str());
    exitCode = kSimExitFileError;
  }
  if (request.stats) PrintStats(peer->Counters());
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"nrflash-sim: simulated peers: chip boot loader, downloader box and touch debug board on "
               "pseudo-terminals, offline programmer on a Unix socket",
               "nrflash-sim"};
  // Exactly one subcommand must be given; without one, parsing fails and the usage exit code is
  // returned.
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("nrflash-sim ") + NRFLASH_VERSION);
  SimRequest request;
  AddChipCommand(app, request);
  AddDownloaderCommand(app, request);
  AddProgrammerCommand(app, request);
  AddTouchCommand(app, request);
  // -1 means the completion command did not run. Its callback puts an exit code here, and the
  // check after parsing then ends the program before a peer is started.
  int completionExit = -1;
  nrflash::completion::AddCompletionCommand(app, [&completionExit](bool written) {
    completionExit = written ? kSimExitOk : kSimExitFileError;
  });
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 also throws for --help and --version. exit() prints the fitting text and returns 0 for
    // those two; every other result becomes the one usage code.
    return app.exit(e) == 0 ? kSimExitOk : kSimExitUsage;
  }
  if (completionExit >= 0) return completionExit;
  return Serve(request);
}
