#include "cli/JsonEvents.h"

#include "cli/CliLanguage.h"

#include <QJsonDocument>
#include <algorithm>

namespace nrflash::cli {

QString JsonText(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

void JsonEvents::Emit(const QJsonObject& object) {
  const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
  std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), out_);
  std::fputc('\n', out_);
  std::fflush(out_);
}

std::pair<std::string_view, std::string_view> SplitLogLine(std::string_view text) {
  // " HH:MM:SS" as LogLineText writes it.
  if (text.size() >= 9 && text[0] == ' ' && text[3] == ':' && text[6] == ':') {
    return {text.substr(1, 8), text.substr(9)};
  }
  return {std::string_view(), text};
}

void JsonLogSink::AppendLine(const LogEntry& entry) {
  const std::string line = Shown(entry);
  const auto [time, message] = SplitLogLine(line);
  events_.Emit(QJsonObject{{"event", "log"},
                           {"time", JsonText(time)},
                           {"red", entry.colour == LogColour::Red},
                           {"message", JsonText(message)}});
}

// A new range is always followed by its first position; the event waits for
// that, so no stale position is shown against the new range.
void JsonProgress::SetRange(int low, int high) {
  low_ = low;
  high_ = high;
}

void JsonProgress::SetPosition(int position) {
  position_ = position;
  Emit();
}

void JsonProgress::Emit() {
  const int total = std::max(1, high_ - low_);
  const int done = std::clamp(position_ - low_, 0, total);
  const int percent = done * 100 / total;
  if (percent == lastPercent_ && high_ == lastHigh_) return;
  lastPercent_ = percent;
  lastHigh_ = high_;
  events_.Emit(QJsonObject{{"event", "progress"}, {"done", done}, {"total", total}, {"percent", percent}});
}

}  // namespace nrflash::cli
