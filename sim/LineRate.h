// SPDX-License-Identifier: MIT
// What a serial line does with rates: how long bytes take, and what a UART
// makes of bytes sent at a rate other than its own.
//
// A receiver at another rate samples the wrong bits: a slower sender's long
// start bit reads as 00, a faster sender's byte ends inside the stop level and
// reads as FF. Neither value is a frame header (55, AA) or part of the
// handshake request or answer, so a byte sent at the wrong rate is never
// understood, and the count of bytes stays the same.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sim/PeerActions.h"

namespace nrflash::sim {

// Bit times of one byte on the line: start, 8 data, stop.
inline constexpr int kBitsPerByte = 10;

SimMicros WireMicros(std::size_t byteCount, std::uint32_t baud);
double WireSeconds(std::size_t byteCount, std::uint32_t baud);

// Two UARTs understand each other within 2 % of each other's rate.
bool RatesMatch(std::uint32_t senderBaud, std::uint32_t receiverBaud);

std::uint8_t GarbledByte(std::uint8_t sent, std::uint32_t senderBaud, std::uint32_t receiverBaud);

// The bytes as a receiver at `receiverBaud` gets them.
std::vector<std::uint8_t> AsReceived(std::span<const std::uint8_t> sent, std::uint32_t senderBaud,
                                     std::uint32_t receiverBaud);

}  // namespace nrflash::sim
