// SPDX-License-Identifier: MIT
// Throughput of the HEX reader on the text of a full 32 KB image.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "image/IntelHexReader.h"

namespace {

// Builds 2048 data records of 16 bytes each, covering 0x0000 to 0x7FFF, then the end record.
std::string HexTextOf32K() {
  std::string text;
  char buf[64];
  for (unsigned address = 0; address < 0x8000; address += 16) {
    // The sum starts with the count and both address bytes; the record type is 00 and adds
    // nothing.
    unsigned sum = 16 + (address >> 8) + (address & 0xFF);
    int n = std::snprintf(buf, sizeof buf, ":10%04X00", address);
    text.append(buf, static_cast<std::size_t>(n));
    for (unsigned i = 0; i < 16; ++i) {
      const unsigned b = (address + i * 31) & 0xFF;
      sum += b;
      n = std::snprintf(buf, sizeof buf, "%02X", b);
      text.append(buf, static_cast<std::size_t>(n));
    }
    // The checksum makes the record's bytes add up to 0 modulo 256. At address 0 the sum is 0x798,
    // so it is 0x68; the outer mask turns 0x100 into 00.
    n = std::snprintf(buf, sizeof buf, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
    text.append(buf, static_cast<std::size_t>(n));
  }
  return text + ":00000001FF\r\n";
}

void BM_ParseIntelHex32K(benchmark::State& state) {
  const std::string text = HexTextOf32K();
  for (auto _ : state) {
    auto result = nrflash::ParseIntelHex(text, 0x8000);
    if (result.outcome != nrflash::HexOutcome::Loaded) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(result.image.data());
  }
  // The rate counts characters of HEX text, not decoded image bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseIntelHex32K);

}  // namespace
