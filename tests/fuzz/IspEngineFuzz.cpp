// SPDX-License-Identifier: MIT
// The ISP engine fed whatever a peer might answer: every frame the engine
// sends is answered with the next chunk of the input (length-prefixed), so
// the reply handlers of every step see arbitrary bytes. Nothing may read or
// write outside a buffer, and the engine must end idle once the peer falls
// silent and the user cancels.
#include <cstdint>
#include <cstdlib>

#include "tests/support/FakeIspHost.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  using nrflash::test::Bytes;
  nrflash::test::FakeIspHost host;
  nrflash::IspEngine engine(host, nrflash::IspSettings{.replyTimeoutMs = 200});
  host.engine = &engine;

  std::size_t pos = 1;
  host.peer = [&](const Bytes&) -> Bytes {
    if (pos >= size) return {};
    const std::size_t n = std::min<std::size_t>(data[pos], size - pos - 1);
    Bytes chunk(data + pos + 1, data + pos + 1 + n);
    pos += 1 + n;
    return chunk;
  };

  auto image = std::make_shared<nrflash::FirmwareImage>();
  image->bytes.assign(0x2000, 0xA5);
  image->BlockCount = data[0] & 0x3F;
  std::vector<std::uint8_t> loader((data[0] & 0x40) ? 1024 : 2048, 0x11);
  nrflash::IspJob job;
  job.image = image;
  job.loader = loader;
  job.UpgradeBaudIndex = data[0] & 0x07;
  if (data[0] & 0x80) {
    engine.StartIspVerify(job);
  } else {
    engine.StartIspProgram(job);
  }
  host.Run(3000);
  engine.CancelIspOperation();
  host.Run(1000);
  if (engine.Step() != nrflash::IspStep::Idle || engine.IspBusy() || host.LinkOpen()) std::abort();
  return 0;
}
