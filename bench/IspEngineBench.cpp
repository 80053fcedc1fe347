// SPDX-License-Identifier: MIT
// How fast the ISP engine consumes reply bytes: downloader reports at step
// 100, fed in chunks as the serial adapter hands them over.
#include <benchmark/benchmark.h>

#include "tests/support/FakeIspHost.h"

namespace {

using nrflash::test::Bytes;

// A scripted peer first takes the engine through the handshake to the report step, untimed; the
// loop then measures OnBytes alone.
void BM_EngineConsumesDownloaderReports(benchmark::State& state) {
  nrflash::test::FakeIspHost host;
  nrflash::IspEngine engine(host);
  host.engine = &engine;
  host.peer = [](const Bytes& f) -> Bytes {
    if (f == Bytes{0xC1, 0x83, 0x07}) return {0x4F, 0x4B, 0xFF};
    // Reads the third byte, so every frame that gets here must have at least three.
    switch (f[2]) {
      case nrflash::kCmdSetBaud: return nrflash::test::Grant(10);
      case nrflash::kCmdBaudTest: return nrflash::test::BaudPattern();
      case nrflash::kCmdModelCheck: case nrflash::kCmdErase: case nrflash::kCmdWriteBlock: return nrflash::test::Ack();
      default: return {};
    }
  };
  auto image = std::make_shared<nrflash::FirmwareImage>();
  image->bytes.assign(0x2000, 0xFF);
  image->BlockCount = 1;
  nrflash::IspJob job;
  job.image = image;
  engine.StartIspProgram(job);
  host.Run(2000);
  // In another step the engine would not be handling reports, and the figure would measure
  // something else.
  if (engine.Step() != nrflash::IspStep::DownloaderWrite) {
    state.SkipWithError("engine did not reach the downloader reports");
    return;
  }

  // 4096 reports joined into one chunk, their last argument cycling from 0 to 100: i = 100 gives
  // 100, i = 101 gives 0 again.
  Bytes chunk;
  for (int i = 0; i < 4096; ++i) {
    const Bytes r = nrflash::test::Report(0x8C, 0, static_cast<std::uint8_t>(i % 101));
    chunk.insert(chunk.end(), r.begin(), r.end());
  }
  // Each iteration feeds the same chunk to the same engine, whose state carries over.
  for (auto _ : state) engine.OnBytes(chunk);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(chunk.size()));
}
BENCHMARK(BM_EngineConsumesDownloaderReports);

}  // namespace
