// SPDX-License-Identifier: MIT
// nrflash-cli.exe under Wine against the Linux nrflash-cli, side by side:
// the same 32 KB image programmed at 115200 baud into the simulated chip
// with line pace, the two programs taking turns. The time is the chip's
// own: from the first handshake byte it hears to the end command, so the
// start of the process (and of Wine) is not in it.
//
// Usage: bench_wine_cli [runs]   (default 5 each)
// Needs NRFLASH_WINE (the wine program), NRFLASH_CLI_EXE (nrflash-cli.exe)
// and WINEPREFIX (a made prefix, a wineserver kept up: scripts/test-windows.sh
// shows how); COM20 of that prefix is mapped to the simulator's pty.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/ChipCatalog.h"
#include "image/ImageLoader.h"
#include "isp/IspFrames.h"
#include "sim/ChipPeer.h"
#include "sim/PtyPeer.h"
#include "tests/support/Subprocess.h"

namespace {

using nrflash::sim::PeerActions;
using nrflash::sim::SimMicros;

const char* const kModel = "NR7QKM1014";

// The chip, with the moments that bound a program run as it sees them.
class TimedChip final : public nrflash::sim::SimPeer {
 public:
  explicit TimedChip(nrflash::sim::ChipSimOptions options) : chip_(std::move(options)) {}

  PeerActions Receive(std::uint8_t byte, std::uint32_t lineBaud, SimMicros now) override {
    if (firstHandshakeByte_ < 0 && byte == nrflash::HandshakeRequest()[0]) firstHandshakeByte_ = now;
    PeerActions out = chip_.Receive(byte, lineBaud, now);
    if (end_ < 0 && chip_.Counters().sessionsEnded > 0 && chip_.Counters().blocksWritten > 0) end_ = now;
    return out;
  }
  PeerActions Tick(SimMicros now) override { return chip_.Tick(now); }
  std::optional<SimMicros> NextWakeUp() const override { return chip_.NextWakeUp(); }
  void LineRate(std::uint32_t lineBaud, SimMicros now) override { chip_.LineRate(lineBaud, now); }
  std::vector<std::uint8_t> Flash() const override { return chip_.Flash(); }
  std::vector<std::uint8_t> StoredImage() const override { return chip_.StoredImage(); }
  nrflash::sim::SimCounters Counters() const override { return chip_.Counters(); }

  // Seconds from the first handshake byte to the end command; < 0 if the
  // run never got there.
  double Seconds() const { return end_ < 0 || firstHandshakeByte_ < 0 ? -1 : (end_ - firstHandshakeByte_) / 1e6; }

 private:
  nrflash::sim::ChipPeer chip_;
  SimMicros firstHandshakeByte_ = -1;
  SimMicros end_ = -1;
};

std::string Env(const char* name) {
  const char* value = getenv(name);
  return value != nullptr ? value : "";
}

std::string WindowsPath(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return "Z:" + path;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One run; the chip's time in seconds, or < 0 on failure.
double ProgramOnce(bool underWine, const std::string& file, const std::vector<std::uint8_t>& image) {
  nrflash::sim::ChipSimOptions options;
  options.model = nrflash::FindChipByName(kModel)->code;
  options.emulateWireTime = true;
  auto owned = std::make_unique<TimedChip>(options);
  auto peer = nrflash::sim::PtyPeer::Start(std::move(owned), nrflash::sim::PtyLine{true, true, 0});
  if (!peer) return -1;

  std::vector<std::string> args;
  std::filesystem::path comLink;
  if (underWine) {
    comLink = std::filesystem::path(Env("WINEPREFIX")) / "dosdevices" / "com20";
    std::error_code ignored;
    std::filesystem::remove(comLink, ignored);
    std::filesystem::create_symlink(peer->SlavePath(), comLink);
    args = {Env("NRFLASH_WINE"), Env("NRFLASH_CLI_EXE"), "program", WindowsPath(file), "--port", "COM20"};
  } else {
    args = {NRFLASH_CLI_PATH, "program", file, "--port", peer->SlavePath()};
  }
  args.insert(args.end(), {"--model", kModel, "--baud", "115200"});
  const nrflash::test::ProcessResult r = nrflash::test::RunProcess(args, 300);
  if (!comLink.empty()) std::filesystem::remove(comLink);
  if (r.exitCode != 0 || peer->Flash() != image) {
    std::fprintf(stderr, "%s run failed (exit %d):\n%s%s", underWine ? "Wine" : "Linux", r.exitCode, r.out.c_str(),
                 r.err.c_str());
    return -1;
  }
  return peer->Inspect([](const nrflash::sim::SimPeer& p) { return static_cast<const TimedChip&>(p).Seconds(); });
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  if (Env("NRFLASH_WINE").empty() || Env("NRFLASH_CLI_EXE").empty() || Env("WINEPREFIX").empty()) {
    std::fprintf(stderr, "bench_wine_cli: set NRFLASH_WINE, NRFLASH_CLI_EXE and WINEPREFIX\n");
    return 2;
  }
  std::vector<std::uint8_t> bytes(0x8000);
  std::mt19937 random(7);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  char dir[] = "/tmp/nrflash-wine-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  const std::string file = std::string(dir) + "/image.bin";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  const nrflash::LoadResult loaded =
      nrflash::LoadImageFile(file, nrflash::FindChipByName(kModel)->code, nrflash::WorkMode::Isp);
  if (!loaded.Loaded()) return 1;
  const std::vector<std::uint8_t>& image = loaded.image->bytes;

  std::printf("32 KB at 115200 baud, line pace; seconds from the first handshake byte to the end command\n");
  std::printf("%-4s %10s %10s\n", "run", "Linux", "Wine");
  std::vector<double> native, wine;
  int status = 0;
  for (int run = 1; run <= runs && status == 0; ++run) {
    const double l = ProgramOnce(false, file, image);
    const double w = ProgramOnce(true, file, image);
    if (l < 0 || w < 0) status = 1;
    native.push_back(l);
    wine.push_back(w);
    std::printf("%-4d %10.3f %10.3f\n", run, l, w);
  }
  std::filesystem::remove_all(dir);
  if (status != 0) return status;
  const double ratio = Median(wine) / Median(native);
  std::printf("median %9.3f %10.3f   Wine / Linux = %.3f (goal: at most 1.05)\n", Median(native), Median(wine), ratio);
  return 0;
}
