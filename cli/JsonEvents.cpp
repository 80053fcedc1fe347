// SPDX-License-Identifier: MIT
#include "cli/JsonEvents.h"

#include "cli/CliLanguage.h"
#include "cli/ConsoleOutput.h"
#include "cli/ExitCodes.h"
#include "cli/LocalTime.h"
#include "isp/StationCsv.h"

#include <algorithm>
#include <ctime>

namespace nrflash::cli {

// Writes a run's events as JSON lines and keeps their order with two flags. Emit and Outcome both
// call Start, which acts once, so the start event comes first; once the outcome has set ended_,
// later events are dropped. The log sink and the progress filter feed Emit, while Fail ends the
// run through Outcome. The flags advance even when there is no output stream.
std::string EventTime(std::chrono::system_clock::time_point when) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
  // Rounds down for times before the epoch: -1 ms gives second -1 and 999 ms, not second 0 with a
  // negative remainder.
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
  const long millis = static_cast<long>(((ms % 1000) + 1000) % 1000);
  const LocalTime local = LocalTimeOf(seconds);
  char stamp[32];
  const std::size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local.tm);
  const long offset = local.utcOffsetSeconds;
  // The sign is printed separately, so the division works on a positive value: -12600 s is 210
  // minutes, shown as -03:30.
  const long minutes = (offset < 0 ? -offset : offset) / 60;
  return std::string(stamp, n) +
         FormatText(".%03ld%c%02ld:%02ld", millis, offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
}

const char* OutcomeWordOf(int exitCode) {
  switch (exitCode) {
    case kExitOk: return "ok";
    case kExitOperationFailed: return "failed";
    case kExitFileError: return "file-error";
    case kExitPortError: return "port-error";
    case kExitStoredNoTarget: return "stored-no-target";
    case kExitUnsupported: return "unsupported";
    case kExitUsage: return "usage-error";
    default: break;
  }
  // Codes above 128 are 128 plus a signal number, so 143 reads as cancelled just like 130.
  return exitCode > 128 ? "cancelled" : "failed";
}

JsonEvents::JsonEvents(std::FILE* out, std::string command) : out_(out), command_(std::move(command)) {}

void JsonEvents::AddStartFields(const Json& fields) {
  // A key given again replaces the earlier value, as when the port is known only at the start.
  for (const auto& [key, value] : fields.items()) startFields_[key] = value;
}

void JsonEvents::Start(const Json& fields) {
  if (started_) return;
  started_ = true;
  AddStartFields(fields);
  Json o{{"command", command_}};
  for (const auto& [key, value] : startFields_.items()) o[key] = value;
  o["version"] = NRFLASH_VERSION;
  Write("start", o);
}

void JsonEvents::Emit(std::string_view event, const Json& fields) {
  if (ended_) return;
  Start();
  Write(event, fields);
}

void JsonEvents::Outcome(int exitCode, std::string_view outcome, const Json& fields, std::string_view error) {
  if (ended_) return;
  Start();
  Json o{{"command", command_},
         {"outcome", outcome.empty() ? OutcomeWordOf(exitCode) : std::string(outcome)},
         {"exit_code", exitCode}};
  for (const auto& [key, value] : fields.items()) o[key] = value;
  if (exitCode != kExitOk) {
    // The first text that is not empty wins: the argument, the noted error, then the outcome word,
    // so "error" is never left empty by a failed run.
    std::string text(error);
    if (text.empty()) text = noted_;
    if (text.empty()) text = o["outcome"].get<std::string>();
    o["error"] = text;
  }
  Write("outcome", o);
  ended_ = true;
}

int JsonEvents::Fail(int exitCode, std::string_view error) {
  // The length is passed because a string_view need not end in a null.
  PrintText(stderr, "nrflash-cli: %.*s\n", static_cast<int>(error.size()), error.data());
  std::fflush(stderr);
  Outcome(exitCode, {}, Json::object(), error);
  return exitCode;
}

void JsonEvents::Write(std::string_view event, const Json& fields) {
  if (out_ == nullptr) return;
  Json o{{"event", event}, {"time", EventTime(std::chrono::system_clock::now())}};
  for (const auto& [key, value] : fields.items()) o[key] = value;
  // A file name need not be UTF-8; its bytes that are not become U+FFFD
  // rather than ending the run.
  const std::string line = o.dump(-1, ' ', false, Json::error_handler_t::replace);
  WriteText(out_, line + '\n');
  // Flushed per event, since a pipe is otherwise buffered and its reader would see events late.
  std::fflush(out_);
}

void JsonLogSink::AppendLine(const LogEntry& entry) {
  const std::string message = ShownMessage(entry);
  const bool red = entry.colour == LogColour::Red;
  Json o = fields_;
  o["red"] = red;
  o["message"] = message;
  events_.Emit("log", o);
}

void JsonProgress::Report(std::string_view phase, long long done, long long total) {
  // At least 1, so that an empty phase does not divide by zero below.
  total = std::max(1LL, total);
  done = std::clamp(done, 0LL, total);
  // A changed total also opens a new phase. The initial total_ of -1 never equals a clamped total,
  // so the first report always passes.
  const bool newPhase = phase != phase_ || total != total_;
  if (!newPhase && done <= done_) return;
  const int percent = static_cast<int>(done * 100 / total);
  // With a total of 1000, 10 is written as 1 percent, 15 is only remembered, and 20 is written as
  // 2 percent.
  if (!newPhase && percent == percent_ && done != total) {
    done_ = done;  // shown with the next percent
    return;
  }
  phase_ = std::string(phase);
  total_ = total;
  done_ = done;
  percent_ = percent;
  Json o = fields_;
  o["phase"] = phase_;
  o["done"] = done;
  o["total"] = total;
  o["percent"] = percent;
  events_.Emit("progress", o);
}

}  // namespace nrflash::cli
