#include "touch/TouchState.h"

#include <string>

namespace nrflash {
namespace {

void Show(TouchTable& table, int tp, TouchColumn column, std::int32_t value) {
  if (const auto cell = TouchCellOf(tp, column)) table.SetCellText(cell->row, cell->column, std::to_string(value));
}

void ShowRef(TouchTable& table, TouchColumn column, std::int32_t value) {
  const TouchCell cell = TouchRefCellOf(column);
  table.SetCellText(cell.row, cell.column, std::to_string(value));
}

void Colour(TouchTable& table, int tp, TouchColumn column, std::uint32_t colour) {
  if (const auto cell = TouchCellOf(tp, column)) table.SetCellColour(cell->row, cell->column, colour);
}

std::int32_t Word(std::uint8_t hi, std::uint8_t lo) { return hi * 256 + lo; }

void LinkAnswer(std::uint8_t status, TouchState& s) {
  if (status == 0) {
    if (s.TouchPending == kTouchPendingBoard) {
      s.TouchReply = kTouchReplyAcknowledged;
      s.TouchKeyBits = 0;
    } else if (s.TouchPending == kTouchPendingTarget || s.TouchPending == kTouchPendingDisconnect) {
      s.TouchReply = kTouchReplyAcknowledged;
    }
  } else if (s.TouchPending == kTouchPendingTarget) {
    s.TouchReply = kTouchReplyRefused;
  }
}

void ChannelList(const TouchFrame& f, TouchState& s, TouchTable& table) {
  const std::size_t size = f.PayloadSize();
  const int n = f.payload[0];
  for (int i = 0; i < n && i < kTouchChannels && std::size_t(1 + i) < size; ++i) {
    const std::uint8_t tp = f.payload[1u + static_cast<std::size_t>(i)];
    s.TouchChannelMap[static_cast<std::size_t>(i)] = tp;
    if (tp >= kTouchChannels) continue;  // no cell, no values
    // A key still touched keeps its red name when the list comes again.
    Colour(table, tp, TouchColumn::Name, s.Touched(i) ? kTouchRed : kTouchGreen);
    for (TouchColumn c : {TouchColumn::Current, TouchColumn::Base, TouchColumn::Difference, TouchColumn::Threshold})
      Colour(table, tp, c, kTouchWhite);
    if (const auto cell = TouchCellOf(tp, TouchColumn::Threshold)) table.SetCellEditable(cell->row, cell->column);
  }
  for (int column = 0; column <= 4; ++column) table.SetCellColour(kTouchRefRow, column, kTouchLightBlue);
  table.Repaint();
}

// (slot, hi, lo) triples: each sets one channel's value in `values`.
void Triples(const TouchFrame& f, TouchState& s, TouchTable& table,
             std::array<std::int32_t, kTouchChannels>& values, TouchColumn column) {
  const std::size_t size = f.PayloadSize();
  const std::size_t n = f.payload[0];
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t at = 1 + 3 * k;
    if (at + 2 >= size) break;  // past the payload
    const std::uint8_t slot = f.payload[at];
    if (slot >= kTouchChannels) continue;
    const int tp = s.TouchChannelMap[slot];
    if (tp >= kTouchChannels) continue;
    const auto i = static_cast<std::size_t>(tp);
    values[i] = Word(f.payload[at + 1], f.payload[at + 2]);
    Show(table, tp, column, values[i]);
    if (column == TouchColumn::Threshold) {
      TouchThresholdTrace& trace = s.thresholdTrace[i];
      trace.reported = values[i];
      trace.reportedAtPoll = s.pollsSent;
    }
    if (column != TouchColumn::Threshold)
      Show(table, tp, TouchColumn::Difference, TouchState::Difference(s.TouchBase[i], s.TouchCurrent[i]));
  }
}

void KeyBitmap(const TouchFrame& f, TouchState& s, TouchTable& table) {
  const std::uint32_t bits = std::uint32_t{f.payload[0]} << 24 | std::uint32_t{f.payload[1]} << 16 |
                             std::uint32_t{f.payload[2]} << 8 | f.payload[3];
  if (bits == s.TouchKeyBits) return;
  // Only keys whose bit changed are repainted.
  // An XOR on purpose: g++ 12.2 -O2 (x86-64) compiled `now == Touched(i)` to one bt that ignored `now`.
  const std::uint32_t changed = bits ^ s.TouchKeyBits;
  for (int i = 0; i < s.ActiveSlots(); ++i) {
    if (((changed >> i) & 1u) == 0) continue;
    const bool now = ((bits >> i) & 1u) != 0;
    Colour(table, s.TouchChannelMap[static_cast<std::size_t>(i)], TouchColumn::Name, now ? kTouchRed : kTouchGreen);
  }
  table.Repaint();
  s.TouchKeyBits = bits;
}

}  // namespace

int TouchState::SlotOf(int tp) const {
  for (int i = 0; i < ActiveSlots(); ++i)
    if (TouchChannelMap[static_cast<std::size_t>(i)] == tp) return i;
  return -1;
}

void ApplyTouchFrame(const TouchFrame& f, TouchState& s, TouchTable& table) {
  if (f.type < kTouchFirstType || f.type > kTouchLastType) return;
  const std::size_t size = f.PayloadSize();
  const bool value = f.type >= kTouchBaseValues && f.type <= kTouchExtra2;
  if (value && !s.TouchRunning) return;
  ++s.framesApplied;
  ++s.framesOfType[static_cast<std::size_t>(f.type - kTouchFirstType)];
  switch (f.type) {
    case kTouchLinkAnswer:
      LinkAnswer(f.payload[0], s);
      break;
    case kTouchChannelCount:
      s.TouchChannelCount = f.payload[0];
      break;
    case kTouchChannelList:
      ChannelList(f, s, table);
      break;
    case kTouchBaseValues:
      Triples(f, s, table, s.TouchBase, TouchColumn::Base);
      break;
    case kTouchCurrentValues:
      Triples(f, s, table, s.TouchCurrent, TouchColumn::Current);
      break;
    case kTouchThresholds:
      Triples(f, s, table, s.TouchThreshold, TouchColumn::Threshold);
      break;
    case kTouchRefBase:
    case kTouchRefCurrent:
      if (size < 2) break;  // the value's low byte is not in the frame
      (f.type == kTouchRefBase ? s.TouchRefBase : s.TouchRefCurrent) = Word(f.payload[0], f.payload[1]);
      ShowRef(table, f.type == kTouchRefBase ? TouchColumn::Base : TouchColumn::Current,
              f.type == kTouchRefBase ? s.TouchRefBase : s.TouchRefCurrent);
      ShowRef(table, TouchColumn::Difference, TouchState::Difference(s.TouchRefBase, s.TouchRefCurrent));
      break;
    case kTouchKeyBitmap:
      if (size >= 4) KeyBitmap(f, s, table);
      break;
    case kTouchExtra1:
      s.TouchExtra89 = f.payload[0];
      break;
    case kTouchExtra2:
      s.TouchExtra8A = f.payload[0];
      break;
    default:
      break;
  }
}

void ApplySentFrame(std::span<const std::uint8_t> f, TouchState& s) {
  if (f.size() == 4 && f[0] == 0x55 && f[1] == 0x01) {
    if (f[2] == kTouchCmdPoll) ++s.pollsSent;
    if (f[2] == kTouchCmdRun) s.TouchRunning = true;
    if (f[2] == kTouchCmdStop) s.TouchRunning = false;
    return;
  }
  if (f.size() != 7 || f[0] != 0x55 || f[1] != 0x04 || f[2] != kTouchCmdSetThreshold || !s.TouchActive) return;
  const std::uint8_t slot = f[3];
  if (slot >= s.ActiveSlots()) return;
  const std::uint8_t tp = s.TouchChannelMap[slot];
  if (tp >= kTouchChannels) return;
  s.TouchThreshold[tp] = Word(f[4], f[5]);
  TouchThresholdTrace& trace = s.thresholdTrace[tp];
  ++trace.writes;
  trace.writtenAtPoll = s.pollsSent;
}

}  // namespace nrflash
