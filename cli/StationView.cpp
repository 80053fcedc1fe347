// SPDX-License-Identifier: MIT
#include "cli/StationView.h"

#include "cli/CliLanguage.h"
#include "cli/ConsoleOutput.h"
#include "cli/ExitCodes.h"
#include "cli/TerminalFit.h"

#include <algorithm>
#include <cmath>

#include "image/ImageMath.h"

namespace nrflash::cli {
namespace {

// Reports a station run as JSON events or as lines of text, and on a terminal keeps a live block
// under those lines with one row per port and a totals row. Port calls store state and mark the
// block dirty; Refresh redraws it when something changed or the clock moved on. A printed event
// first erases the block, then writes its line and draws the block again below. The view keeps a
// pointer to the caller's tally between calls, so the tally must outlive every later call that may
// draw.
constexpr int kBarWidth = 24;

// Counts bytes, so colour has to be added after padding: escape codes would count as width. Text
// that is already too long comes back uncut.
std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

}  // namespace

std::string ClockText(double seconds) {
  // Rounds to whole seconds and holds negatives at zero: 3725.4 becomes 3725 and reads 1:02:05.
  const long s = std::lround(std::max(0.0, seconds));
  return FormatText("%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
}

std::string NowStamp() { return LogLineText(Logger::SystemLocalTime(), ""); }

StationView::StationView(std::FILE* out, StationOutput mode, std::vector<std::string> ports, JsonEvents& json)
    : out_(out), mode_(mode), json_(json) {
  for (std::string& name : ports) {
    nameWidth_ = std::max(nameWidth_, name.size());
    Port p;
    progress_.push_back(std::make_unique<JsonProgress>(json, Json{{"port", name}}));
    // Moved last, because the width and the JSON progress object above still read the name.
    p.name = std::move(name);
    ports_.push_back(std::move(p));
  }
}

StationView::~StationView() {
  if (mode_ == StationOutput::Terminal) WriteText(out_, "\x1b[?25h");  // the cursor back
}

std::string StationView::Green(std::string text) const {
  return mode_ == StationOutput::Terminal ? "\x1b[32m" + text + "\x1b[0m" : text;
}

std::string StationView::Red(std::string text) const {
  return mode_ == StationOutput::Terminal ? "\x1b[31m" + text + "\x1b[0m" : text;
}

void StationView::Start(const StationStartInfo& info) {
  checksum_ = info.checksum;
  // Kept whole because each JSON chip record repeats the file, model, hash, host and version.
  info_ = info;
  if (mode_ == StationOutput::Json) {
    Json ports = Json::array();
    for (const Port& p : ports_) ports.push_back(p.name);
    json_.Start(Json{{"file", info.file},
                     {"model", info.model},
                     {"checksum_hex", ChecksumDigits(info.checksum)},
                     {"blocks", info.blockCount},
                     {"count", info.count},
                     {"simulated", info.simulated},
                     {"ports", ports},
                     {"sha256", info.sha256},
                     {"host", info.host},
                     {"version", info.version},
                     {"serials", info.serials}});
    return;
  }
  if (mode_ == StationOutput::Terminal) WriteText(out_, "\x1b[?25l");  // no cursor blinking in the block
  // A count of zero or less means no target. A simulated run replaces this text altogether,
  // whatever the count.
  std::string countText =
      info.count > 0 ? FormatText("until %d chip%s passed", info.count, info.count == 1 ? "" : "s") : "until Ctrl-C";
  if (info.simulated > 0) countText = FormatText("%d simulated chip%s", info.simulated, info.simulated == 1 ? "" : "s");
  EventLine(FormatText("station: %s (%s), checksum %s, %u blocks, %zu port%s, %s", info.file.c_str(),
                       info.model.c_str(), ChecksumDigits(info.checksum).c_str(), info.blockCount, ports_.size(),
                       ports_.size() == 1 ? "" : "s", countText.c_str()));
}

void StationView::PortState(std::size_t port, StationPortState state, std::string_view detail) {
  Port& p = ports_.at(port);
  // Saved before the overwrite, since the plain-mode message below depends on the change from Idle
  // to Waiting.
  const StationPortState before = p.state;
  p.state = state;
  p.detail = std::string(detail);
  p.showBar = state == StationPortState::Programming || state == StationPortState::Verifying;
  // A new operation starts with an empty bar instead of the position where the last one stopped.
  if (p.showBar) p.position = p.low;
  dirty_ = true;
  if (mode_ == StationOutput::Json) {
    Json o{{"port", p.name}, {"state", StationPortStateName(state)}};
    if (!detail.empty()) o["detail"] = detail;
    json_.Emit("port", o);
    return;
  }
  // A port's trouble and its end are events, once each; the rest shows in
  // the block.
  std::string text;
  // The flag holds back repeats: the first Retrying prints a line, further ones stay silent, and
  // reaching Programming clears it and announces the port's return.
  if (state == StationPortState::Retrying && !p.troubled) {
    p.troubled = true;
    // A string_view need not end in a null character, so its length is passed along with the
    // pointer.
    text = Red(FormatText("%s: %.*s; trying again", p.name.c_str(), static_cast<int>(detail.size()), detail.data()));
  } else if (p.troubled && state == StationPortState::Programming) {
    p.troubled = false;
    text = p.name + ": back in use";
  } else if (mode_ == StationOutput::Plain && state == StationPortState::Waiting && before == StationPortState::Idle) {
    // Plain mode draws no block, so a port's first wait would otherwise go unseen.
    text = p.name + ": waiting for a chip";
  }
  if (!text.empty()) EventLine(NowStamp().substr(1) + " " + text);
}

void StationView::PortProgress(std::size_t port, int low, int high, int position) {
  Port& p = ports_.at(port);
  p.low = low;
  p.high = high;
  p.position = position;
  // Nothing is drawn here. Frequent progress reports collapse into one redraw at the next Refresh.
  dirty_ = true;
}

void StationView::PortPhase(std::size_t port, IspPhase phase, int done, int total) {
  // Text modes drop phase counts; their bar is fed by PortProgress.
  if (mode_ == StationOutput::Json) progress_.at(port)->Report(IspPhaseName(phase), done, total);
}

void StationView::Chip(const ChipRecord& record, const ChipTrace& trace, const StationTally& tally,
                       double elapsedSeconds) {
  const Port& p = ports_.at(record.port);
  const ChipResult& r = record.result;
  // Stored before EventLine runs, so the block it draws under the chip's line already uses this
  // tally and time.
  lastTally_ = &tally;
  lastElapsed_ = elapsedSeconds;
  dirty_ = true;
  if (mode_ == StationOutput::Json) {
    // Seconds are rounded to milliseconds, so 1.23456 goes out as 1.235. A chip without a serial
    // number gets an explicit null, which keeps the same keys in each record.
    json_.Emit("chip", Json{{"port", p.name},
                            {"chip", record.chip},
                            {"outcome", ChipVerdictName(r.verdict)},
                            {"seconds", std::round(r.seconds * 1000) / 1000},
                            {"serial", trace.serial ? Json(*trace.serial) : Json(nullptr)},
                            {"checksum_hex", ChecksumDigits(trace.checksum)},
                            {"verified", r.verified},
                            {"failure", r.failure},
                            {"file", info_.file},
                            {"model", info_.model},
                            {"sha256", info_.sha256},
                            {"host", info_.host},
                            {"version", info_.version}});
    return;
  }
  std::string verdict = ChipVerdictName(r.verdict);
  verdict = r.verdict == ChipVerdict::Passed ? Green(verdict) : Red(verdict);
  std::string line = FormatText("%s %s chip %d ", NowStamp().substr(1).c_str(), p.name.c_str(), record.chip) +
                     verdict + FormatText(" %.3f s", r.seconds);
  if (trace.serial) line += FormatText(" serial %llu", static_cast<unsigned long long>(*trace.serial));
  if (r.verified) line += " (verified)";
  if (!r.failure.empty()) line += ": " + r.failure;
  EventLine(line);
}

void StationView::Log(std::size_t port, const LogEntry& entry) {
  const Port& p = ports_.at(port);
  if (mode_ == StationOutput::Json) {
    json_.Emit("log", Json{{"port", p.name}, {"red", entry.colour == LogColour::Red}, {"message", ShownMessage(entry)}});
    return;
  }
  const std::string text = p.name + Shown(entry);
  EventLine(entry.colour == LogColour::Red ? Red(text) : text);
}

void StationView::Note(std::string_view text) {
  if (mode_ == StationOutput::Json) {
    // Free text would break up a stream of JSON events, so it goes to stderr.
    PrintText(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    return;
  }
  EventLine(std::string(text));
}

void StationView::EraseBlock() {
  if (drawnLines_ == 0) return;
  // A terminal made narrower since the draw has wrapped the longer lines
  // onto more rows.
  int rows = 0;
  for (int w : drawnWidths_) rows += columns_ > 0 && w > columns_ ? (w + columns_ - 1) / columns_ : 1;
  // Moves up to the block's first row, returns to column one and clears to the end of the screen.
  // Too small a count would leave old rows behind, too large a one would wipe event lines above.
  PrintText(out_, "\x1b[%dA\r\x1b[J", rows);
  drawnLines_ = 0;
  drawnWidths_.clear();
}

void StationView::SetColumns(int columns) {
  if (columns == columns_) return;
  const bool redraw = mode_ == StationOutput::Terminal && drawnLines_ > 0 && lastTally_ != nullptr;
  // Set before EraseBlock, which must count the rows as the terminal wraps them now; DrawBlock
  // then fits the lines to the same width.
  columns_ = columns;
  if (!redraw) return;
  EraseBlock();
  DrawBlock(*lastTally_, lastElapsed_);
  std::fflush(out_);
}

void StationView::EventLine(const std::string& line) {
  // The block must go first, so that the event takes its place and scrolls up as ordinary output.
  // In plain mode nothing was drawn and this does nothing.
  EraseBlock();
  PrintText(out_, "%s\n", line.c_str());
  if (mode_ == StationOutput::Terminal && lastTally_ != nullptr) DrawBlock(*lastTally_, lastElapsed_);
  std::fflush(out_);
}

void StationView::Refresh(const StationTally& tally, double elapsedSeconds) {
  // Compared before lastElapsed_ is overwritten. Going from 10.4 to 10.6 seconds changes the shown
  // second from 10 to 11 and forces a redraw even when no port changed.
  const bool clockMoved = std::lround(elapsedSeconds) != std::lround(lastElapsed_);
  lastTally_ = &tally;
  lastElapsed_ = elapsedSeconds;
  if (mode_ != StationOutput::Terminal || (!dirty_ && !clockMoved)) return;
  EraseBlock();
  DrawBlock(tally, elapsedSeconds);
  std::fflush(out_);
}

void StationView::DrawBlock(const StationTally& tally, double elapsedSeconds) {
  drawnWidths_.clear();
  auto draw = [&](const std::string& line) {
    const std::string fitted = FitToWidth(line, columns_);
    // Measured after fitting, because EraseBlock needs the width that is really on the screen.
    drawnWidths_.push_back(DisplayWidth(fitted));
    PrintText(out_, "%s\n", fitted.c_str());
  };
  for (std::size_t i = 0; i < ports_.size(); ++i) draw(PortLine(i, tally));
  draw(TotalsLine(tally, elapsedSeconds));
  // One row per port plus the totals row; a value above zero is also what tells EraseBlock that
  // there is something to remove.
  drawnLines_ = static_cast<int>(ports_.size()) + 1;
  dirty_ = false;
}

std::string StationView::PortLine(std::size_t port, const StationTally& tally) const {
  const Port& p = ports_[port];
  std::string bar;
  if (p.showBar) {
    // At least 1, so an empty range such as low equal to high can't divide by zero.
    const int span = std::max(1, p.high - p.low);
    const int done = std::clamp(p.position - p.low, 0, span);
    // With low 20, high 60 and position 30, done is 10 of 40: 10 * 24 / 40 fills 6 cells and the
    // text says 25%. Division rounds down, so the bar is full only at the end of the range.
    const int filled = done * kBarWidth / span;
    bar = "[" + std::string(static_cast<std::size_t>(filled), '#') +
          std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "]" + FormatText(" %3d%%", done * 100 / span);
  } else {
    // As wide as a drawn bar, which adds two brackets and five characters for " 100%" to its
    // cells, so the columns after it stay aligned.
    bar = std::string(kBarWidth + 7, ' ');
  }
  const ChipCounts& c = tally.Port(port);
  std::string line = " " + Padded(p.name, nameWidth_) + "  " + Padded(StationPortStateName(p.state), 11) + "  " + bar +
                     "  passed " + Green(FormatText("%4d", c.passed)) + "  failed " +
                     (c.failed > 0 ? Red(FormatText("%3d", c.failed)) : FormatText("%3d", c.failed));
  // Comes last because its length varies and would shift any column after it.
  if (!p.detail.empty()) line += "  " + Red(p.detail);
  return line;
}

std::string StationView::TotalsLine(const StationTally& tally, double elapsedSeconds) const {
  const ChipCounts& t = tally.Totals();
  std::string line = " " + Padded("total", nameWidth_) + "  passed " + Green(FormatText("%d", t.passed)) + "  failed " +
                     (t.failed > 0 ? Red(FormatText("%d", t.failed)) : std::string("0"));
  if (t.cancelled > 0) line += FormatText("  cancelled %d", t.cancelled);
  line += FormatText("  %.0f chips/h  %s", tally.ChipsPerHour(elapsedSeconds), ClockText(elapsedSeconds).c_str());
  // Shown when the tally has a target; a run without one leaves it out.
  if (tally.Count() > 0) line += FormatText("  (stops at %d passed)", tally.Count());
  return line;
}

void StationView::Finish(const StationTally& tally, double elapsedSeconds, int exitCode, bool interrupted,
                         const std::string& error, const SerialRange& serials) {
  const ChipCounts& t = tally.Totals();
  if (mode_ == StationOutput::Json) {
    // The order decides: a port or file error wins over an interruption, and an interruption wins
    // over failed chips. A run stopped by the user after two failures is "cancelled", not
    // "failed".
    const char* outcome = exitCode == kExitPortError ? "port-error"
                          : exitCode == kExitFileError ? "file-error"
                          : interrupted ? "cancelled"
                          : (t.failed > 0 ? "failed" : "passed");
    // The caller's error text comes first, then the user's stop, then the number of failed chips;
    // a clean pass leaves the reason empty.
    std::string why = error;
    if (why.empty() && interrupted) why = "stopped by the user";
    if (why.empty() && t.failed > 0) why = FormatText("%d chip%s failed", t.failed, t.failed == 1 ? "" : "s");
    // The rate keeps one decimal, so 123.456 chips per hour goes out as 123.5.
    json_.Outcome(exitCode, outcome,
                  Json{{"passed", t.passed},
                       {"failed", t.failed},
                       {"cancelled", t.cancelled},
                       {"seconds", std::round(elapsedSeconds * 1000) / 1000},
                       {"chips_per_hour", std::round(tally.ChipsPerHour(elapsedSeconds) * 10) / 10},
                       {"checksum_hex", ChecksumDigits(checksum_)},
                       {"first_serial", serials.first ? Json(*serials.first) : Json(nullptr)},
                       {"last_serial", serials.last ? Json(*serials.last) : Json(nullptr)}},
                  why);
    return;
  }
  lastTally_ = &tally;
  lastElapsed_ = elapsedSeconds;
  // Removes the live block so that a terminal gets one last block with the final numbers; plain
  // mode goes straight to the totals line.
  EraseBlock();
  if (mode_ == StationOutput::Terminal) DrawBlock(tally, elapsedSeconds);
  // With the count at zero a later EraseBlock returns at once and can't wipe the final block or
  // the totals below it.
  drawnLines_ = 0;  // the last block stays on the screen
  PrintText(out_, "%stotals: passed %d, failed %d, cancelled %d, %.1f chips/h in %s, exit code %d\n",
               interrupted ? "stopped by the user; " : "", t.passed, t.failed, t.cancelled,
               tally.ChipsPerHour(elapsedSeconds), ClockText(elapsedSeconds).c_str(), exitCode);
  // The caller must set last whenever first is set, since it is read here without its own test.
  if (serials.first) {
    PrintText(out_, "serial numbers given: %llu to %llu\n", static_cast<unsigned long long>(*serials.first),
              static_cast<unsigned long long>(*serials.last));
  }
  std::fflush(out_);
}

}  // namespace nrflash::cli
