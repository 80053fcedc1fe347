// SPDX-License-Identifier: MIT
// The tool's program run against a chip, as a script of steps, and the
// answers a well-behaved chip gives to each.
#pragma once

#include "core/ChipCatalog.h"
#include "image/ImageMath.h"
#include "isp/LoaderImage.h"
#include "sim/ChipPeer.h"
#include "tests/sim/ToolSide.h"

namespace nrflash::sim::test {

inline constexpr std::uint32_t kFastBaud = 115200;  // index 8, the chip's AUTO grant

// The loader for `series`: the built-in program when it is there, else
// bytes of the right size.
inline Bytes LoaderFor(int series) {
  const std::size_t size = ChipPeer::LoaderSize(series);
  const auto program = LoaderImage(series);
  if (program.size() == size) return Bytes(program.begin(), program.end());
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(0xA5 ^ i);
  return b;
}

// `image` padded with FF to whole blocks.
inline Bytes Blocks(const Bytes& image) {
  Bytes b = image;
  b.resize(RoundToBlocks(image.size()).roundedLength, 0xFF);
  return b;
}

// What the tool sends for "program" when the chip answers: handshake, AUTO
// baud, baud test, model check, loader (block 0 once, then all), FLASH erase,
// the image blocks, end.
inline std::vector<ScriptStep> ProgramScript(const ChipModel& model, const Bytes& image) {
  const int series = ChipSeriesOf(model.code);
  const Bytes loader = LoaderFor(series);
  const Bytes blocks = Blocks(image);
  std::vector<ScriptStep> s{
      {"handshake", HandshakeBytes(), 1200},
      {"set baud", SetBaudFrame(0), 1200},
      {"baud test", BaudTestFrame(), kFastBaud},
      {"model check", ModelCheckFrame(model.IspModelWord, true), kFastBaud},
      {"loader start", WriteBlockFrame(kCmdWriteBlock, kAreaXdata, 0, loader), kFastBaud},
  };
  for (std::uint32_t i = 0; i < loader.size() / kIspBlockSize; ++i) {
    s.push_back(
        {"loader block " + std::to_string(i), WriteBlockFrame(kCmdWriteBlock, kAreaXdata, i, loader), kFastBaud});
  }
  s.push_back({"erase", EraseFrame(kAreaFlash), kFastBaud});
  for (std::uint32_t i = 0; i < blocks.size() / kIspBlockSize; ++i) {
    s.push_back({"block " + std::to_string(i), WriteBlockFrame(kCmdWriteBlock, kAreaFlash, i, blocks), kFastBaud});
  }
  s.push_back({"end", EndFrame(), kFastBaud});
  return s;
}

// The answer a chip that accepts everything gives to `step`.
inline Bytes GoodAnswer(const ScriptStep& step) {
  if (step.name == "handshake") return {0x4F, 0x4B, 0x00};
  if (step.name == "set baud") return Grant(0, 8);
  if (step.name == "baud test") return CountingPattern();
  if (step.name == "end") return {};
  return Ack(0, step.bytes[2]);
}

inline std::size_t StepIndex(const std::vector<ScriptStep>& script, const std::string& name) {
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (script[i].name == name) return i;
  }
  return script.size();
}

}  // namespace nrflash::sim::test
