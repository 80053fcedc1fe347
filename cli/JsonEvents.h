// SPDX-License-Identifier: MIT
// --json: one JSON object per line and event on stdout, for scripts and
// line-control systems, the same vocabulary for every command.
//
// Every object has "event" (its kind) and "time" (ISO 8601 local time with
// milliseconds and the UTC offset, 2026-12-15T21:52:03.123+01:00). A run
// writes "start" first (with "command" and "version") and "outcome" last
// (with "command", "outcome", a word, and "exit_code"; "error" when the run
// failed), also when it fails before its work begins. Between them:
// "log" (a log line: "red", "message"), "progress" ("phase", "done" of
// "total" within the phase, "percent") and the commands' own kinds
// ("port", "chip", "poll", "tuning"). README.md lists them all.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "core/LogLine.h"

namespace nrflash::cli {

// Keys stay in the order they were added: "event" and "time" first.
using Json = nlohmann::ordered_json;

// 2026-12-15T21:52:03.123+01:00, in local time.
std::string EventTime(std::chrono::system_clock::time_point when);

// The outcome word for an exit code, when the command has none of its own:
// "ok", "failed", "file-error", "port-error", "stored-no-target",
// "unsupported", "usage-error", "cancelled".
const char* OutcomeWordOf(int exitCode);

class JsonEvents {
 public:
  // `out` null: no events are written (a run without --json); Fail() still
  // tells stderr.
  JsonEvents(std::FILE* out, std::string command);

  bool Enabled() const { return out_ != nullptr; }
  bool Started() const { return started_; }
  bool Ended() const { return ended_; }

  // Fields for the start event, known before it is written (file, model,
  // port ...). A run that fails early shows the ones gathered so far.
  void AddStartFields(const Json& fields);
  // The start event, with the fields gathered and `fields`; once.
  void Start(const Json& fields = Json::object());
  // An event of kind `event`; a start is written first if none was. Nothing
  // after the outcome.
  void Emit(std::string_view event, const Json& fields = Json::object());
  // The last event: "outcome" (`outcome`, or the word of `exitCode`),
  // "exit_code", then `fields`, and "error" when the run failed: `error`,
  // else the last error noted.
  void Outcome(int exitCode, std::string_view outcome = {}, const Json& fields = Json::object(),
               std::string_view error = {});
  // A failure that ends the command: "nrflash-cli: `error`" on stderr and,
  // with --json, the outcome. Returns `exitCode`.
  int Fail(int exitCode, std::string_view error);

  // The text an outcome that failed names when it is not given one: the
  // last error noted (the engine's failure, a message box's text, a message
  // on stderr).
  void NoteError(std::string_view error) { noted_ = std::string(error); }

 private:
  void Write(std::string_view event, const Json& fields);

  std::FILE* out_;
  std::string command_;
  Json startFields_ = Json::object();
  std::string noted_;
  bool started_ = false;
  bool ended_ = false;
};

// Log lines as "log" events.
class JsonLogSink : public LogSink {
 public:
  explicit JsonLogSink(JsonEvents& events, Json fields = Json::object())
      : events_(events), fields_(std::move(fields)) {}
  void AppendLine(const LogEntry& entry) override;

 private:
  JsonEvents& events_;
  Json fields_;  // added to each line ("port" of a station port)
};

// Progress as "progress" events within a phase: the first of a phase, then
// at each whole percent and at its end. "done" never goes back within a
// phase: a block written again (a refused page) does not undo the ones
// already reported.
class JsonProgress {
 public:
  // `fields` go into each event ("port" of a station port).
  explicit JsonProgress(JsonEvents& events, Json fields = Json::object())
      : events_(events), fields_(std::move(fields)) {}
  void Report(std::string_view phase, long long done, long long total);

 private:
  JsonEvents& events_;
  Json fields_;
  std::string phase_;
  long long total_ = -1;
  long long done_ = -1;
  int percent_ = -1;
};

}  // namespace nrflash::cli
