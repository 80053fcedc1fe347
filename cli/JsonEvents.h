// --json: one JSON object per line and event on stdout, for scripts and
// line-control systems. Every object names its "event"; the last one of a
// run is the "outcome" with the run's "exit_code".
//
// Events of program and verify: "start", "log" (every log line: "time",
// "red", "message"), "progress" ("done" of "total", at each whole percent),
// "outcome". The station adds "port" (a port's state) and "chip" (one chip's
// result); see StationView.h.
#pragma once

#include <QJsonObject>
#include <cstdio>
#include <string_view>
#include <utility>

#include "core/LogLine.h"

namespace nrflash::cli {

QString JsonText(std::string_view utf8);

class JsonEvents {
 public:
  explicit JsonEvents(std::FILE* out) : out_(out) {}
  // Writes `object` as one line and flushes, so a reader sees each event
  // when it happens.
  void Emit(const QJsonObject& object);

 private:
  std::FILE* out_;
};

// Log lines as "log" events.
class JsonLogSink : public LogSink {
 public:
  explicit JsonLogSink(JsonEvents& events) : events_(events) {}
  void AppendLine(const LogEntry& entry) override;

 private:
  JsonEvents& events_;
};

// The progress bar as "progress" events, one per whole percent.
class JsonProgress {
 public:
  explicit JsonProgress(JsonEvents& events) : events_(events) {}
  void SetRange(int low, int high);
  void SetPosition(int position);

 private:
  void Emit();
  JsonEvents& events_;
  int low_ = 0, high_ = 100, position_ = 0;
  int lastPercent_ = -1;
  int lastHigh_ = -1;
};

// Splits " HH:MM:SS message" into its time and its message.
std::pair<std::string_view, std::string_view> SplitLogLine(std::string_view text);

}  // namespace nrflash::cli
