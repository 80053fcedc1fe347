// SPDX-License-Identifier: MIT
#include "touch/TouchState.h"

#include <string>

namespace nrflash {
namespace {

// Null for a number outside 0..23; callers test for it before marking anything.
TouchShownChannel* ShownOf(TouchState& s, int tp) {
  if (tp < 0 || tp >= kTouchChannels) return nullptr;
  return &s.shown.channels[static_cast<std::size_t>(tp)];
}

// High byte first: 0x01, 0x2C gives 256 + 44 = 300. The result lies in 0..65535.
std::int32_t Word(std::uint8_t hi, std::uint8_t lo) { return hi * 256 + lo; }

// Reads the status in the light of the step in TouchPending, which it leaves as it is. Status 0
// acknowledges any pending step; another status is recorded as a refusal only while the target is
// awaited and changes nothing otherwise.
void LinkAnswer(std::uint8_t status, TouchState& s) {
  if (status == 0) {
    if (s.TouchPending == TouchWait::Board) {
      s.TouchReply = TouchAnswer::Acknowledged;
      s.TouchKeyBits = 0;
    } else if (s.TouchPending == TouchWait::Target || s.TouchPending == TouchWait::Disconnect) {
      s.TouchReply = TouchAnswer::Acknowledged;
    }
  } else if (s.TouchPending == TouchWait::Target) {
    s.TouchReply = TouchAnswer::Refused;
  }
}

void ChannelList(const TouchFrame& f, TouchState& s) {
  const std::size_t size = f.PayloadSize();
  const int n = f.payload[0];
  // Three limits hold at once: the count the frame declares, the size of the map and the payload.
  // With a count of 10 but a payload of 5 bytes, only slots 0 to 3 are filled.
  for (int i = 0; i < n && i < kTouchChannels && std::size_t(1 + i) < size; ++i) {
    const std::uint8_t tp = f.payload[1u + static_cast<std::size_t>(i)];
    // The number goes into the map even when it is 24 or more, so whoever reads the map has to
    // check it before using it as an index.
    s.TouchChannelMap[static_cast<std::size_t>(i)] = tp;
    TouchShownChannel* shown = ShownOf(s, tp);
    if (shown == nullptr) continue;  // not a channel of the table, no values
    // A key still touched keeps its mark when the list comes again.
    shown->name = s.Touched(i) ? TouchMark::Touched : TouchMark::Active;
    shown->valuesActive = true;
    shown->editable = true;
  }
  s.shown.ref.valuesActive = true;
}

// (slot, hi, lo) triples: each sets one channel's value in `values`.
// `field` is the shown value of the same kind; the difference is shown with
// base and current values.
void Triples(const TouchFrame& f, TouchState& s, std::array<std::int32_t, kTouchChannels>& values,
             std::int32_t TouchShownChannel::*field) {
  // payload[0] is the number of triples and triple k starts at 1 + 3k. In a payload of 6 bytes the
  // first triple fills 1 to 3; the second would need byte 6, so the loop ends there.
  const std::size_t size = f.PayloadSize();
  const std::size_t n = f.payload[0];
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t at = 1 + 3 * k;
    if (at + 2 >= size) break;  // past the payload
    const std::uint8_t slot = f.payload[at];
    // A bad slot or TP number costs only its own triple; the ones after it are still applied.
    if (slot >= kTouchChannels) continue;
    const int tp = s.TouchChannelMap[slot];
    if (tp >= kTouchChannels) continue;
    const auto i = static_cast<std::size_t>(tp);
    values[i] = Word(f.payload[at + 1], f.payload[at + 2]);
    TouchShownChannel& shown = s.shown.channels[i];
    shown.*field = values[i];
    // The member pointer tells which kind of value this is. A threshold report also stamps the
    // trace with the current poll count, even when the value is unchanged, because
    // TouchThresholdWrites judges its writes by that stamp.
    if (field == &TouchShownChannel::threshold) {
      ++shown.thresholdShows;
      TouchThresholdTrace& trace = s.thresholdTrace[i];
      trace.reported = values[i];
      trace.reportedAtPoll = s.pollsSent;
    } else {
      // Computed from the stored values, not the shown ones: after a clear the other shown value
      // may still be 0 while the stored one is known.
      shown.difference = TouchState::Difference(s.TouchBase[i], s.TouchCurrent[i]);
    }
  }
}

void KeyBitmap(const TouchFrame& f, TouchState& s) {
  // The first byte is the highest, so slot 0 is the lowest bit of the last byte: 00 00 00 05 means
  // slots 0 and 2 are touched.
  const std::uint32_t bits = std::uint32_t{f.payload[0]} << 24 | std::uint32_t{f.payload[1]} << 16 |
                             std::uint32_t{f.payload[2]} << 8 | f.payload[3];
  if (bits == s.TouchKeyBits) return;
  // Only keys whose bit changed are marked anew.
  // An XOR on purpose: g++ 12.2 -O2 (x86-64) compiled `now == Touched(i)` to one bt that ignored `now`.
  const std::uint32_t changed = bits ^ s.TouchKeyBits;
  for (int i = 0; i < s.ActiveSlots(); ++i) {
    if (((changed >> i) & 1u) == 0) continue;
    const bool now = ((bits >> i) & 1u) != 0;
    if (TouchShownChannel* shown = ShownOf(s, s.TouchChannelMap[static_cast<std::size_t>(i)]))
      shown->name = now ? TouchMark::Touched : TouchMark::Active;
  }
  // All 32 bits are kept, including those of slots not in use, so the next bitmap is compared with
  // exactly what the board sent.
  s.TouchKeyBits = bits;
}

}  // namespace

void TouchShown::Clear() {
  // Fields not named here return to their defaults. Keeping `thresholdShows` lets the count go on
  // rising across clears, so a later report still differs from the last count a view saw.
  for (TouchShownChannel& c : channels) c = TouchShownChannel{.editable = c.editable, .thresholdShows = c.thresholdShows};
  ref = TouchShownChannel{};
  ++clears;
}

int TouchState::SlotOf(int tp) const {
  // Stops at the slots in use: unused entries start as 0 and would otherwise pass for TP0.
  for (int i = 0; i < ActiveSlots(); ++i)
    if (TouchChannelMap[static_cast<std::size_t>(i)] == tp) return i;
  return -1;
}

void ApplyTouchFrame(const TouchFrame& f, TouchState& s) {
  // This check also keeps the index into framesOfType within its array.
  if (f.type < kTouchFirstType || f.type > kTouchLastType) return;
  const std::size_t size = f.PayloadSize();
  const bool value = f.type >= kTouchBaseValues && f.type <= kTouchExtra2;
  // Dropped before the counters, so a frame that arrives while stopped does not look like an
  // update to the views.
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
      ChannelList(f, s);
      break;
    case kTouchBaseValues:
      Triples(f, s, s.TouchBase, &TouchShownChannel::base);
      break;
    case kTouchCurrentValues:
      Triples(f, s, s.TouchCurrent, &TouchShownChannel::current);
      break;
    case kTouchThresholds:
      Triples(f, s, s.TouchThreshold, &TouchShownChannel::threshold);
      break;
    case kTouchRefBase:
    case kTouchRefCurrent:
      if (size < 2) break;  // the value's low byte is not in the frame
      (f.type == kTouchRefBase ? s.TouchRefBase : s.TouchRefCurrent) = Word(f.payload[0], f.payload[1]);
      (f.type == kTouchRefBase ? s.shown.ref.base : s.shown.ref.current) =
          f.type == kTouchRefBase ? s.TouchRefBase : s.TouchRefCurrent;
      s.shown.ref.difference = TouchState::Difference(s.TouchRefBase, s.TouchRefCurrent);
      break;
    case kTouchKeyBitmap:
      if (size >= 4) KeyBitmap(f, s);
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
    // Counted as the poll goes out, not when it is answered; reports and writes are both dated by
    // this count.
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
  // The stored threshold takes the written value at once, while the shown one waits for the
  // board's report.
  s.TouchThreshold[tp] = Word(f[4], f[5]);
  TouchThresholdTrace& trace = s.thresholdTrace[tp];
  ++trace.writes;
  // Only a report with a higher poll count than this can speak for the write.
  trace.writtenAtPoll = s.pollsSent;
}

}  // namespace nrflash
