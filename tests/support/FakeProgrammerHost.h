// SPDX-License-Identifier: MIT
// A recording programmer host with a fake clock, and a scripted programmer
// that answers the reports the engine sends. Replies arrive later through
// the clock, never from inside SendOutReport, as they would from a reader.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "image/ImageMath.h"
#include "programmer/ProgrammerEngine.h"

namespace nrflash::test {

using Bytes = std::vector<std::uint8_t>;

struct SentReport {
  std::uint32_t at;
  OutReport bytes;
};

struct ProgrammerLogLine {
  std::uint32_t at;
  LogColour colour;
  std::string text;
};

// An input report: report id 0, the reply code, then `data` from byte 2 on.
inline Bytes InReport(std::uint8_t code, std::initializer_list<std::uint8_t> data = {}) {
  Bytes r(65, 0);
  r[1] = code;
  std::copy(data.begin(), data.end(), r.begin() + 2);
  return r;
}
inline Bytes Progress(std::uint8_t status) { return InReport(kProgressReport, {status}); }
inline Bytes ChecksumReply(std::uint32_t sum) {
  return InReport(kReplyChecksum, {0x00, static_cast<std::uint8_t>(sum >> 24), static_cast<std::uint8_t>(sum >> 16),
                                   static_cast<std::uint8_t>(sum >> 8), static_cast<std::uint8_t>(sum)});
}

// Which request a report is.
enum class Request { Start, Model, FlashId, Length, Data, Checksum, FileTag, Unknown };
inline Request RequestOf(const OutReport& r) {
  if (r[1] >= 2 && r[1] <= 62) return Request::Data;
  if (r[1] == 0x81 && r[2] == 0x01) return Request::Start;
  if (r[1] == 0x97 && r[2] == 0x09) return Request::Model;
  if (r[1] == 0x81 && r[2] == 0x03) return Request::FlashId;
  if (r[1] == 0x83 && r[2] == 0x05) return Request::Length;
  if (r[1] == 0x81 && r[2] == 0x04) return Request::Checksum;
  if (r[1] == 0x9F && r[2] == 0x08) return Request::FileTag;
  return Request::Unknown;
}

// Answers as a working programmer: each request its reply code, the
// checksum of the blocks it received.
class ScriptedProgrammer {
 public:
  Bytes Answer(const OutReport& r) {
    switch (RequestOf(r)) {
      case Request::Start: return InReport(kReplyStart);
      case Request::Model: return InReport(kReplyModel, {0x01, 0x00});
      case Request::FlashId: return InReport(kReplyFlashId);
      case Request::Length:
        image.assign((std::size_t{r[3]} << 8) | r[4], 0xFF);
        return InReport(kReplyLength);
      case Request::Data: {
        const std::size_t offset = ((std::size_t{r[2]} << 8) | r[3]) * kDataBlockSize;
        const std::size_t n = r[1] - 2u;
        if (offset + n > image.size()) return {};
        std::copy_n(r.begin() + 4, n, image.begin() + static_cast<std::ptrdiff_t>(offset));
        return InReport(kReplyData);
      }
      case Request::Checksum: return ChecksumReply(SumChecksum(image));
      case Request::FileTag: return InReport(kReplyFileTag);
      case Request::Unknown: return {};
    }
    return {};
  }
  Bytes image;
};

class FakeProgrammerHost : public ProgrammerHost {
 public:
  ProgrammerEngine* engine = nullptr;
  ScriptedProgrammer programmer;
  // Answers one sent report; default: the scripted programmer.
  std::function<Bytes(const OutReport&)> peer = [this](const OutReport& r) { return programmer.Answer(r); };
  std::uint32_t replyDelayMs = 1;
  bool present = true;
  int unopenable = 0;
  // The write with this index (0 = the start report) and all after it fail.
  std::optional<std::size_t> writesFailFrom;
  // The same, but as the link's thread finds it: the report is taken, and
  // the failure comes back a moment later.
  std::optional<std::size_t> writesFailLaterFrom;

  ProgrammerSearch FindProgrammer() override {
    finds++;
    return ProgrammerSearch{present, unopenable};
  }
  bool SendOutReport(const OutReport& report) override {
    const std::size_t index = writes++;
    if (writesFailFrom && index >= *writesFailFrom) return false;
    sent.push_back({now, report});
    if (writesFailLaterFrom && index >= *writesFailLaterFrom) {
      Queue(Pending{now + 1, {}, Pending::Kind::WriteFailure});
      return true;
    }
    Bytes reply = peer(report);
    if (!reply.empty()) Deliver(reply, now + replyDelayMs);
    return true;
  }
  void StartReader() override { readerStarts++; }

  void StartTimer(ProgrammerTimer timer, int ms) override { timers_[timer] = now + static_cast<std::uint32_t>(ms); }
  void StopTimer(ProgrammerTimer timer) override { timers_.erase(timer); }

  void Log(LogColour colour, const Text& message) override { log.push_back({now, colour, message.str()}); }
  void ClearLog() override {
    log.clear();
    logClears++;
  }
  void ShowMessage(const Text& text) override { messages.push_back(text.str()); }
  void SetProgressRange(int low, int high) override { progressRange = {low, high}; }
  void SetProgress(int position) override { progress = position; }
  void ShowDownloading(bool d) override { downloadingShown.push_back(d); }
  void OperationEnded(const ProgrammerResult& r) override {
    outcomes.push_back(r.outcome);
    failures.push_back(r.failure.str());
  }

  // A report arriving at `at`.
  void Deliver(const Bytes& report, std::uint32_t at) { Queue(Pending{at, report, Pending::Kind::Report}); }
  // The reader's read failing at `at`.
  void DeliverLinkFailure(std::uint32_t at) { Queue(Pending{at, {}, Pending::Kind::LinkFailure}); }
  void DeliverNow(const Bytes& report) { engine->OnInputReport(report); }

  // Runs the clock `ms` on: reports arrive and timers fire in time order
  // (reports first when both fall on the same millisecond).
  void Run(std::uint32_t ms) {
    const std::uint32_t end = now + ms;
    while (true) {
      std::uint32_t next = end + 1;
      for (auto& [id, due] : timers_) next = std::min(next, due);
      if (!pending_.empty()) next = std::min(next, pending_.front().at);
      if (next > end) break;
      now = std::max(now, next);
      if (!pending_.empty() && pending_.front().at <= now) {
        const Pending p = pending_.front();
        pending_.erase(pending_.begin());
        switch (p.kind) {
          case Pending::Kind::Report: engine->OnInputReport(p.report); break;
          case Pending::Kind::LinkFailure: engine->OnLinkFailed(); break;
          case Pending::Kind::WriteFailure: engine->OnWriteFailed(); break;
        }
        continue;
      }
      for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->second > now) continue;
        const ProgrammerTimer id = it->first;
        timers_.erase(it);
        engine->OnTimer(id);
        break;
      }
    }
    now = end;
  }
  void RunUntilEnded(std::uint32_t limitMs = 120000) {
    for (std::uint32_t t = 0; t < limitMs && outcomes.empty(); t += 10) Run(10);
  }

  bool TimerRunning(ProgrammerTimer t) const { return timers_.count(t) != 0; }
  bool Downloading() const { return !downloadingShown.empty() && downloadingShown.back(); }

  std::vector<std::string> LogTexts() const {
    std::vector<std::string> out;
    for (const auto& l : log) out.push_back(l.text);
    return out;
  }
  std::vector<std::string> RedLines() const {
    std::vector<std::string> out;
    for (const auto& l : log)
      if (l.colour == LogColour::Red) out.push_back(l.text);
    return out;
  }
  std::vector<SentReport> SentOf(Request kind) const {
    std::vector<SentReport> out;
    for (const auto& s : sent)
      if (RequestOf(s.bytes) == kind) out.push_back(s);
    return out;
  }

  std::uint32_t now = 1000;
  std::vector<SentReport> sent;
  std::vector<ProgrammerLogLine> log;
  std::vector<std::string> messages;
  std::vector<ProgrammerOutcome> outcomes;
  std::vector<std::string> failures;  // each ended download's failure text
  std::vector<bool> downloadingShown;
  std::pair<int, int> progressRange{0, 100};
  int progress = 0;
  int finds = 0;
  int readerStarts = 0;
  int logClears = 0;
  std::size_t writes = 0;

 private:
  struct Pending {
    enum class Kind { Report, LinkFailure, WriteFailure };
    std::uint32_t at;
    Bytes report;
    Kind kind;
  };
  void Queue(Pending p) {
    auto it = std::upper_bound(pending_.begin(), pending_.end(), p.at,
                               [](std::uint32_t t, const Pending& q) { return t < q.at; });
    pending_.insert(it, std::move(p));
  }
  std::map<ProgrammerTimer, std::uint32_t> timers_;
  std::vector<Pending> pending_;
};

}  // namespace nrflash::test
