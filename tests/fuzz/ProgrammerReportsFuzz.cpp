// SPDX-License-Identifier: MIT
// The programmer engine fed whatever a programmer might send: every report
// the engine writes is answered with the next chunk of the input (its
// length first) as one input report of any length, and what is left goes
// in as reports while idle. Nothing may read or write outside a buffer, and
// once the programmer falls silent and the user cancels, the engine is idle.
#include <cstdint>
#include <cstdlib>

#include "tests/support/FakeProgrammerHost.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  using nrflash::test::Bytes;
  nrflash::test::FakeProgrammerHost host;
  nrflash::ProgrammerEngine engine(host, nrflash::ProgrammerSettings{.replyTimeoutMs = 200});
  host.engine = &engine;

  std::size_t pos = 1;
  auto next = [&]() -> Bytes {
    if (pos >= size) return {};
    const std::size_t n = std::min<std::size_t>(data[pos] * 2u, size - pos - 1);
    Bytes chunk(data + pos + 1, data + pos + 1 + n);
    pos += 1 + n;
    return chunk;
  };
  host.peer = [&](const nrflash::OutReport&) { return next(); };

  static const std::uint32_t kCapacities[] = {0x2000, 0x4000, 0x8000, 60, 61, 1};
  auto image = std::make_shared<nrflash::FirmwareImage>();
  image->bytes.assign(kCapacities[data[0] % 6], 0xA5);
  image->ImageChecksum = nrflash::SumChecksum(image->bytes);
  nrflash::ProgrammerJob job;
  job.image = image;
  job.modelWord = 0xE808;
  job.modelName = "NR7QKM1003";
  job.BurnLimitEnabled = (data[0] & 0x08) != 0;
  job.BurnLimit = data[0];
  if (data[0] & 0x10) engine.SetWorkMode(nrflash::WorkMode::Isp);
  engine.StartProgrammerDownload(job);
  host.Run(2000);
  engine.SetWorkMode(nrflash::WorkMode::Programmer);
  host.Run(2000);
  engine.CancelProgrammerDownload();
  while (pos < size) engine.OnInputReport(next());
  host.Run(1000);
  if (engine.Downloading() || host.Downloading()) std::abort();
  return 0;
}
