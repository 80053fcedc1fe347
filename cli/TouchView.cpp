// SPDX-License-Identifier: MIT
#include "cli/TouchView.h"

#include "cli/ConsoleOutput.h"
#include "cli/TerminalFit.h"

namespace nrflash::cli {

// Copies a touch state into a snapshot, formats snapshots and tuning figures as text, and keeps a
// block of lines in place on a terminal. The formatters read only what they are passed, so table,
// plain line and CSV rows can come from the same snapshot. LiveTable remembers in drawn_ how many
// lines are on screen: Hide moves back by that count, and Draw prints only when it is zero.
TouchSnapshot SnapshotOf(const TouchState& state, double seconds) {
  TouchSnapshot s;
  s.seconds = seconds;
  for (int slot = 0; slot < state.ActiveSlots(); ++slot) {
    const int tp = state.TouchChannelMap[static_cast<std::size_t>(slot)];
    // Entries at or above kTouchChannels are dropped before tp serves as an index, so a snapshot
    // may hold fewer channels than there are active slots.
    if (tp >= kTouchChannels) continue;
    const auto i = static_cast<std::size_t>(tp);
    // Values are looked up by channel but Touched by slot: if slot 0 maps to channel 5, this reads
    // TouchBase[5] and Touched(0).
    s.channels.push_back({tp, state.TouchBase[i], state.TouchCurrent[i], state.TouchThreshold[i], state.Touched(slot)});
  }
  s.refBase = state.TouchRefBase;
  s.refCurrent = state.TouchRefCurrent;
  return s;
}

std::vector<std::string> TouchTableLines(const TouchSnapshot& s, bool colour) {
  std::vector<std::string> lines;
  char line[160];
  std::snprintf(line, sizeof line, "%-8s %8s %8s %8s %8s", "channel", "current", "base", "diff", "thresh");
  lines.emplace_back(line);
  for (const TouchChannelValues& c : s.channels) {
    const std::string name = "TP" + std::to_string(c.tp) + (c.touched ? "*" : "");
    std::snprintf(line, sizeof line, "%-8s %8d %8d %8d %8d", name.c_str(), c.current, c.base, c.Difference(),
                  c.threshold);
    // The escape codes go around the finished line; inside the padded name they would count
    // towards its width and shift the columns.
    lines.emplace_back(c.touched && colour ? "\x1b[31m" + std::string(line) + "\x1b[0m" : std::string(line));
  }
  std::snprintf(line, sizeof line, "%-8s %8d %8d %8d", "TP_REF", s.refCurrent, s.refBase, s.refBase - s.refCurrent);
  lines.emplace_back(line);
  return lines;
}

std::string TouchPlainLine(const TouchSnapshot& s) {
  char head[32];
  std::snprintf(head, sizeof head, "%.3f", s.seconds);
  std::string out = head;
  char item[96];
  for (const TouchChannelValues& c : s.channels) {
    // Order is current/base/difference/threshold: current 900, base 1000 and threshold 50 on a
    // touched channel 3 give " TP3*=900/1000/100/50".
    std::snprintf(item, sizeof item, " TP%d%s=%d/%d/%d/%d", c.tp, c.touched ? "*" : "", c.current, c.base,
                  c.Difference(), c.threshold);
    out += item;
  }
  std::snprintf(item, sizeof item, " TP_REF=%d/%d/%d", s.refCurrent, s.refBase, s.refBase - s.refCurrent);
  return out + item;
}

std::vector<std::string> TouchCsvRows(const TouchSnapshot& s) {
  std::vector<std::string> rows;
  for (const TouchChannelValues& c : s.channels)
    rows.push_back(TouchCsvRow(s.seconds, c.tp, c.base, c.current, c.threshold, c.touched));
  return rows;
}

std::vector<std::string> TouchTuningLines(const std::vector<TouchChannelTuning>& channels) {
  std::vector<std::string> lines;
  char line[160];
  std::snprintf(line, sizeof line, "%-8s %8s %9s %8s %8s %9s", "channel", "thresh", "signal", "noise", "SNR",
                "suggested");
  lines.emplace_back(line);
  for (const TouchChannelTuning& c : channels) {
    const std::string name = "TP" + std::to_string(c.tp);
    // The cast cuts towards zero, so half is added away from zero first: 2.6 becomes 3 and -2.6
    // becomes -3.
    const std::string signal = c.HasSignal() ? std::to_string(static_cast<long>(c.signal + (c.signal < 0 ? -0.5 : 0.5))) : "-";
    const std::string noise = c.HasNoise() ? std::to_string(c.noise) : "-";
    char snr[32] = "-";
    if (const auto v = c.Snr()) std::snprintf(snr, sizeof snr, "%.1f", *v);
    const std::string suggested = c.Suggested() ? std::to_string(*c.Suggested()) : "-";
    std::snprintf(line, sizeof line, "%-8s %8d %9s %8s %8s %9s%s", name.c_str(), c.threshold, signal.c_str(),
                  noise.c_str(), snr, suggested.c_str(), c.LowSnr() ? "  low SNR" : "");
    lines.emplace_back(line);
  }
  return lines;
}

// The old block must go before lines_ is replaced and drawn, because Draw does nothing while
// drawn_ is not zero.
void LiveTable::Update(std::vector<std::string> lines) {
  Hide();
  lines_ = std::move(lines);
  Draw();
}

void LiveTable::Hide() {
  if (!enabled_ || drawn_ == 0) return;
  // Back to the first line of the block and clear from there down.
  PrintText(out_, "\x1b[%zuF\x1b[J", drawn_);
  // Zero marks the block as gone, so a second Hide does not move up into the log lines above.
  drawn_ = 0;
}

void LiveTable::Show() { Draw(); }

void LiveTable::Draw() {
  if (!enabled_ || drawn_ != 0) return;
  // Lines that wrapped would take more rows than Hide moves back over.
  const int columns = TerminalColumns(out_);
  for (const std::string& l : lines_) PrintText(out_, "%s\n", FitToWidth(l, columns).c_str());
  // Hide depends on this matching the rows printed: five lines here mean five rows up later.
  drawn_ = lines_.size();
  std::fflush(out_);
}

}  // namespace nrflash::cli
