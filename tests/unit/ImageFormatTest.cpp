// SPDX-License-Identifier: MIT
#include "image/ImageFormat.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/HexText.h"

namespace nrflash {
namespace {

using test::DataRecord;
using test::kEndRecord;

const std::string kValidHex = DataRecord(0x0000, {0x02, 0x00, 0x06}) + DataRecord(0x0006, {0x75, 0x81, 0x07}) + kEndRecord;
// The same text with one data digit changed: its checksum no longer holds.
std::string AlmostHex() {
  std::string text = kValidHex;
  text[9] = text[9] == '0' ? '1' : '0';
  return text;
}
const std::string kBinary("\x02\x00\x06\x75\x81\x07\xff\x00:\r\n", 12);

TEST(ImageFormat, DecidedByTheNameElseByTheWholeContent) {
  constexpr auto Hex = ImageFormat::IntelHex;
  constexpr auto Raw = ImageFormat::Raw;
  std::string crlf;
  for (char c : kValidHex) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const struct {
    const char* path;
    std::string content;
    ImageFormat want;
  } cases[] = {
      // The extension decides, in any case, whatever the content.
      {"fw.hex", kBinary, Hex},
      {"/tmp/FW.HEX", "", Hex},
      {"blink.ihx", kValidHex, Hex},
      {"Blink.IHX", kBinary, Hex},
      {"fw.iHex", kValidHex, Hex},
      {"fw.bin", kValidHex, Raw},
      {"FW.Bin", kBinary, Raw},
      // Only the file's own name counts, never a folder's.
      {"proj.hexes/fw.bin", kValidHex, Raw},
      {"fw.hex.bak/image.bin", kValidHex, Raw},
      {"build.hex/firmware", kBinary, Raw},
      {"build.bin/firmware", kValidHex, Hex},
      {"fw.hex.bak", kValidHex, Hex},
      {"fw.hex.bak", kBinary, Raw},
      // Any other name: HEX only when all of it is valid records.
      {"firmware", kValidHex, Hex},
      {"firmware", crlf, Hex},
      {"firmware", "\n  " + kValidHex + "\n\n", Hex},
      {"fw.txt", kValidHex, Hex},
      {".hex", kValidHex, Hex},  // a name that is all extension has none
      {".hex", kBinary, Raw},
      {"firmware", kBinary, Raw},
      {"firmware", "", Raw},
      {"firmware", AlmostHex(), Raw},                                      // a bad checksum
      {"firmware", DataRecord(0, {1, 2, 3}), Raw},                         // no end record
      {"firmware", kValidHex + "junk\n", Raw},                             // text after the end record
      {"firmware", "; built by hand\n" + kValidHex, Raw},                  // text before the records
      {"firmware", kValidHex.substr(0, kValidHex.size() - 4) + "\n", Raw}, // cut short
      {"firmware", ":02000006AB\n" + kEndRecord, Raw},                     // unknown record type
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecideImageFormat(c.path, c.content), c.want) << c.path << " / " << c.content.substr(0, 40);
  }
}

TEST(ImageFormat, WhatTheNameSays) {
  EXPECT_EQ(ImageFormatByName("a/b.HeX"), NamedFormat::IntelHex);
  EXPECT_EQ(ImageFormatByName("a/b.ihx"), NamedFormat::IntelHex);
  EXPECT_EQ(ImageFormatByName("a/b.IHEX"), NamedFormat::IntelHex);
  EXPECT_EQ(ImageFormatByName("a.hex/b.BIN"), NamedFormat::Raw);
  EXPECT_EQ(ImageFormatByName("a.hex/b"), NamedFormat::Unknown);
  EXPECT_EQ(ImageFormatByName("notes.txt"), NamedFormat::Unknown);
  EXPECT_EQ(ImageFormatByName("fw.hexx"), NamedFormat::Unknown);
}

}  // namespace
}  // namespace nrflash
