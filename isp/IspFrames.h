// SPDX-License-Identifier: MIT
// Frames of the ISP serial protocol, as pure functions.
//
// Tool to peer: ShortFrame  55 L body... k   (L = body length, k = XorCheck)
// Peer to tool: ReplyFrame  AA L code fields... k
// Raw patterns: handshake request C1 83 07; answers "OK"+x or AA "OK" x
// (x = FF: the downloader box answered); baud-test answer 00 01 ... FE.
// The check byte of both frame kinds is the XOR of every byte after the
// header up to the check byte itself. Multi-byte fields are big-endian,
// except the model word, which goes low byte (flash size in KB) first.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace nrflash {

using Frame = std::vector<std::uint8_t>;

// Baud rates by the index the frames carry.
inline constexpr std::array<std::uint32_t, 12> BaudRateTable{600,   1200,  2400,   4800,   9600,   19200,
                                                             38400, 57600, 115200, 256000, 460800, 921600};
inline constexpr int kHandshakeBaudIndex = 1;   // 1200
inline constexpr int kDownloaderBaudIndex = 10; // 460800, asked for when the box answers

inline constexpr std::uint8_t kAreaFlash = 0x28;  // program memory; the only BurnType
inline constexpr std::uint8_t kAreaXdata = 0x04;  // on-chip SRAM, where the loader runs

inline constexpr std::uint8_t kCmdSetBaud = 0x01;
inline constexpr std::uint8_t kCmdBaudTest = 0x02;
inline constexpr std::uint8_t kCmdModelCheck = 0x04;
inline constexpr std::uint8_t kCmdErase = 0x05;
inline constexpr std::uint8_t kCmdWriteBlock = 0x06;
inline constexpr std::uint8_t kCmdEnd = 0x07;
inline constexpr std::uint8_t kCmdPageErase = 0x0A;
inline constexpr std::uint8_t kCmdTargetCheck = 0x0F;
inline constexpr std::uint8_t kCmdCancel = 0x10;

inline constexpr std::uint8_t kShortHeader = 0x55;
inline constexpr std::uint8_t kReplyHeader = 0xAA;
inline constexpr std::uint8_t kReplyAck = 0x80;
inline constexpr std::uint8_t kReplyBaudGrant = 0x81;
inline constexpr std::uint8_t kReportPhase = 0x80;
inline constexpr std::uint8_t kReportProgress = 0x8C;
inline constexpr std::uint8_t kReportVerify = 0x43;

inline constexpr std::size_t kIspBlockSize = 128;
inline constexpr std::size_t kBlocksPerPage = 8;  // 1 KB pages
inline constexpr std::size_t kBaudTestLength = 255;
inline constexpr std::size_t kAckLength = 6;      // AA 03 80|81 st x k
inline constexpr std::size_t kReportLength = 7;   // AA 04 kind st x code k

// XOR of bytes 1 .. n-2; written into byte n-1 and returned. Needs n >= 2.
std::uint8_t XorCheck(std::span<std::uint8_t> frame);
// The check byte `frame` should carry, without touching it.
std::uint8_t ExpectedCheck(std::span<const std::uint8_t> frame);
// True when the last byte is the XOR of bytes 1 .. n-2.
bool CheckByteValid(std::span<const std::uint8_t> frame);

Frame ShortFrame(std::span<const std::uint8_t> body);

std::span<const std::uint8_t, 3> HandshakeRequest();
Frame SetBaudFrame(std::uint8_t baudIndex);
Frame BaudTestFrame();
Frame ModelCheckFrame(std::uint16_t modelWord, bool calibrateRc);
Frame EraseFrame(std::uint8_t area);
// Block `blockIndex` of `source` (128 bytes from blockIndex * 128, which the
// caller guarantees are there) addressed to blockIndex * 128.
Frame WriteBlockFrame(std::uint8_t command, std::uint8_t area, std::uint32_t blockIndex,
                      std::span<const std::uint8_t> source);
// Erase of the 1 KB page holding block `blockIndex`.
Frame PageEraseFrame(std::uint8_t area, std::uint32_t blockIndex);
Frame EndFrame();
Frame TargetCheckFrame(std::uint16_t modelWord, std::uint32_t checksum);
Frame CancelFrame();

// The byte after "OK" in a handshake answer: FF when the box answered.
inline constexpr std::uint8_t kDownloaderMark = 0xFF;

}  // namespace nrflash
