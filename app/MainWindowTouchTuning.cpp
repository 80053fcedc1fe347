// SPDX-License-Identifier: MIT
// The window's side of touch tuning: one sample of the graph and the signal
// and noise figures per poll (live or replayed), suggested thresholds
// written to the board and confirmed, the session recording, the graph's CSV
// export, and `--replay`.
#include <QDateTime>
#include <QDir>
#include <QSaveFile>

#include "app/CVX81KX_UPGRADEDlg.h"

namespace nrflash {
namespace {

// Carries each touch poll, live or replayed, through TouchPolled into the tuning panel, which
// holds the history and the suggestions. Thresholds are applied across polls:
// ApplySuggestedThresholds queues them, the live poll handler lets the queue write and check them,
// and ReportThresholdWrites sums up once the queue is done. Live and replayed sessions share
// touchFramesSampled_ and the tuning panel, so both are reset when either starts.
// ConnectTouchTuning uses touchHost_, so it has to run after ConnectTouch, which creates it.
std::string Utf8(const QString& s) { return s.toStdString(); }

// The TP a click on the channel table names: the left half is TP row, the
// right half TP row+12; the spacer and TP_REF name none.
std::optional<int> ChannelAt(int row, int column) {
  // Row 3 gives TP3 for columns 0 to 4 and TP15 for columns 6 to 10; column 5 gives none.
  if (row < 0 || row >= kTouchRefRow) return std::nullopt;
  if (column >= 0 && column <= 4) return row;
  if (column >= 6 && column <= 10) return row + 12;
  return std::nullopt;
}

}  // namespace

void CVX81KX_UPGRADEDlg::ConnectTouchTuning() {
  connect(touchHost_.get(), &QtTouchHost::polled, this, [this] {
    // The clock first starts on a connection, so until then samples get time 0. Milliseconds
    // become seconds: 2500 is 2.5.
    TouchPolled(Touch().State(), touchSessionClock_.isValid() ? touchSessionClock_.elapsed() / 1000.0 : 0);
    // A report is tried only when OnPoll returns something, and ReportThresholdWrites still waits
    // for Done().
    if (!thresholdWrites_.OnPoll(Touch().State(), [this](int tp, std::int32_t v) { Touch().WriteTouchThreshold(tp, v); })
             .empty())
      ReportThresholdWrites();
  });
  connect(touchHost_.get(), &QtTouchHost::linkEvent, this, [this](TouchLinkEvent e) {
    if (e != TouchLinkEvent::Connected) return;  // the target is connected: a new session
    tuningPanel_->Reset();
    // A count left from the last session could equal the new one, and TouchPolled would then skip
    // that sample.
    touchFramesSampled_ = 0;
    touchSessionClock_.start();
    // Writes still pending belong to the former connection; they are dropped without a report.
    thresholdWrites_.Clear();
    tuningPanel_->SetStatus(QString());
  });
  connect(touchHost_.get(), &QtTouchHost::panelStateChanged, this, [this](TouchPanelState s) {
    // Writes go out on polls, so the button follows the two running states.
    tuningPanel_->SetApplyEnabled(s == TouchPanelState::Running || s == TouchPanelState::Resumed);
  });
  connect(touchHost_.get(), &QtTouchHost::recordingChanged, tuningPanel_, &TouchTuningPanel::SetRecording);
  connect(touchTable_, &QTableWidget::cellClicked, this, [this](int row, int column) {
    const auto tp = ChannelAt(row, column);
    // A click on the spacer, or on a channel not yet marked as seen, leaves the graph unchanged.
    if (tp && tuningPanel_->Tuning().Channel(*tp).seen) tuningPanel_->Graph().ToggleChannel(*tp);
  });
  connect(tuningPanel_, &TouchTuningPanel::applySuggestedClicked, this, &CVX81KX_UPGRADEDlg::ApplySuggestedThresholds);
  connect(tuningPanel_, &TouchTuningPanel::recordClicked, this, &CVX81KX_UPGRADEDlg::ToggleRecording);
  connect(tuningPanel_, &TouchTuningPanel::exportCsvClicked, this, &CVX81KX_UPGRADEDlg::ExportTouchCsv);
}

// Called for the live board and for a replay, each with seconds from its own start: the connection
// for the board, the first poll for a replay. framesOfType is indexed by the distance from
// kTouchFirstType, not by the type itself.
void CVX81KX_UPGRADEDlg::TouchPolled(const TouchState& state, double seconds) {
  // Nothing before the board named its channels, nothing twice.
  if (state.framesOfType[kTouchChannelList - kTouchFirstType] == 0 || state.framesApplied == touchFramesSampled_) return;
  touchFramesSampled_ = state.framesApplied;
  tuningPanel_->Sample(state, seconds);
}

// Queues the suggestions without writing them: the callback that reaches the board is handed over
// in the poll handler. That is why it returns early unless the board is being polled.
void CVX81KX_UPGRADEDlg::ApplySuggestedThresholds() {
  if (!Touch().TouchPolling()) return;
  const auto suggestions = tuningPanel_->Suggestions();
  if (suggestions.empty()) return;
  QString list;
  for (const auto& [tp, value] : suggestions) {
    thresholdWrites_.Add(tp, value);
    list += QStringLiteral(" TP%1=%2").arg(tp).arg(value);
  }
  Log(Text::Format(NR_TRANSLATE_NOOP("nrflash", "--> 写入建议门限：%1"), {Text::Value(Utf8(list.trimmed()))}));
  tuningPanel_->SetStatus(tr("正在写入 %n 个门限...", nullptr, static_cast<int>(suggestions.size())));
  // Keeps a second click from queueing the same channels while these are pending;
  // ReportThresholdWrites enables the button again.
  tuningPanel_->SetApplyEnabled(false);
}

// Tried after polls but silent until the whole batch is done, so the user gets one summary. With
// three writes, two confirmed and one unanswered, the status reads 2/3 and the third TP goes into
// the red line.
void CVX81KX_UPGRADEDlg::ReportThresholdWrites() {
  if (!thresholdWrites_.Done()) return;
  QString confirmed, failed;
  int ok = 0;
  for (const TouchThresholdWrite& w : thresholdWrites_.Writes()) {
    switch (w.status) {
      case TouchWriteStatus::Confirmed:
        confirmed += QStringLiteral(" TP%1=%2").arg(w.tp).arg(w.value);
        ++ok;
        break;
      case TouchWriteStatus::Mismatch:
        failed += tr(" TP%1（调试板报告 %2）").arg(w.tp).arg(w.reported);
        break;
      case TouchWriteStatus::Unanswered:
        failed += w.reason == TouchWriteReason::Unreported ? tr(" TP%1（调试板的报告中没有该通道）").arg(w.tp)
                                                           : tr(" TP%1（无应答）").arg(w.tp);
        break;
      // Any other status counts as unanswered, so no write is missing from both lists.
      default:
        failed += tr(" TP%1（无应答）").arg(w.tp);
        break;
    }
  }
  if (!confirmed.isEmpty()) Log(Text::Format(NR_TRANSLATE_NOOP("nrflash", "--> 门限已确认：%1"), {Text::Value(Utf8(confirmed.trimmed()))}));
  if (!failed.isEmpty()) Log(Text::Format(NR_TRANSLATE_NOOP("nrflash", "--> 门限未确认：%1"), {Text::Value(Utf8(failed.trimmed()))}), LogColour::Red);
  tuningPanel_->SetStatus(tr("已确认 %1/%2").arg(ok).arg(thresholdWrites_.Writes().size()));
  // Cleared only after the status has used the batch's size; the next batch then counts from zero.
  thresholdWrites_.Clear();
  tuningPanel_->SetApplyEnabled(Touch().TouchPolling());
}

// Leaves the panel's recording display alone: that follows the recordingChanged signal of
// touchHost_.
void CVX81KX_UPGRADEDlg::ToggleRecording() {
  if (touchHost_->Recording()) {
    // Read before stopping, so the log line does not depend on the host keeping the path
    // afterwards.
    const QString path = touchHost_->RecordingPath();
    touchHost_->StopRecording();
    Log(Text::Format(NR_TRANSLATE_NOOP("nrflash", "--> 录制已停止：%1"), {Text::Value(Utf8(QDir::toNativeSeparators(path)))}));
    return;
  }
  const QString suggested = QDir(TouchConfigFolder())
                                .filePath(QStringLiteral("touch-session-%1.txt")
                                              .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
  const QString path = services_.files->ChooseSaveFile(suggested, tr("触摸会话 (*.txt);;所有文件 (*)"));
  if (path.isEmpty()) return;
  QString why;
  if (!touchHost_->StartRecording(path, &why)) {
    services_.notifier->ShowMessage(Text::Format(NR_TRANSLATE_NOOP("nrflash", "无法写入文件 %1\n%2"),
                                                 {Text::Value(Utf8(QDir::toNativeSeparators(path))), Text::Value(Utf8(why))}));
    return;
  }
  Log(Text::Format(NR_TRANSLATE_NOOP("nrflash", "--> 开始录制：%1"), {Text::Value(Utf8(QDir::toNativeSeparators(path)))}));
}

void CVX81KX_UPGRADEDlg::ExportTouchCsv() {
  const QString suggested = QDir(TouchConfigFolder()).filePath(QStringLiteral("touch-history.csv"));
  const QString path = services_.files->ChooseSaveFile(suggested, tr("CSV (*.csv);;所有文件 (*)"));
  if (path.isEmpty()) return;
  const std::string text = TouchHistoryCsv(tuningPanel_->History());
  QSaveFile file(path);
  // QSaveFile replaces the target only in commit(), which is reached only after the full text was
  // written. A failed export therefore leaves an earlier CSV as it was.
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) || !file.commit()) {
    Log(Text::Format(NR_TRANSLATE_NOOP("nrflash", "--> 曲线数据导出失败：%1"), {Text::Value(Utf8(QDir::toNativeSeparators(path)))}),
        LogColour::Red);
    services_.notifier->ShowMessage(
        Text::Format(NR_TRANSLATE_NOOP("nrflash", "无法写入文件 %1\n%2"),
                     {Text::Value(Utf8(QDir::toNativeSeparators(path))), Text::Value(Utf8(file.errorString()))}));
    return;
  }
  Log(Text::Format(NR_TRANSLATE_NOOP("nrflash", "--> 曲线数据已导出：%1"), {Text::Value(Utf8(QDir::toNativeSeparators(path)))}));
}

// Plays a recorded session into the same table and graph as a live one. Returns false, after
// telling the user, when a board is connected or the session does not load; by then an earlier
// replay has already been stopped.
bool CVX81KX_UPGRADEDlg::StartReplay(const QString& path, double speed) {
  if (state_.mode != WorkMode::TouchDebug) SwitchWorkMode(WorkMode::TouchDebug);
  StopReplay();
  if (link_.PortOpen() && Touch().TouchActive()) {
    services_.notifier->ShowMessage(NR_TRANSLATE_NOOP("nrflash", "请先断开连接，再回放会话"));
    return false;
  }
  TouchSessionLoad load = LoadTouchSession(path);
  if (!load.Ok()) {
    // A line of 0 means there is none to name, so the prefix is left out.
    const QString where = load.line ? tr("第 %1 行：").arg(load.line) : QString();
    Log(Text::Format(NR_TRANSLATE_NOOP("nrflash", "--> 回放文件无法使用：%1"), {Text::Value(Utf8(QDir::toNativeSeparators(path)))}),
        LogColour::Red);
    services_.notifier->ShowMessage(Text::Format(NR_TRANSLATE_NOOP("nrflash", "回放文件无法使用：%1\n%2%3"),
                                                 {Text::Value(Utf8(QDir::toNativeSeparators(path))),
                                                  Text::Value(Utf8(where)), Text::Value(Utf8(load.error))}));
    return false;
  }
  Touch().EnterTouchMode();  // a clean table
  ShowTouchStateOf(Touch().State());  // before the last replay's state goes
  tuningPanel_->Reset();
  replayFirstPoll_.reset();
  touchFramesSampled_ = 0;
  // Destroys the former replay, which StopReplay keeps so that the table can go on showing its
  // last state.
  touchReplay_ = std::make_unique<QtTouchReplay>(std::move(load.events), speed);
  ShowTouchStateOf(touchReplay_->Replay().State());
  connect(touchReplay_.get(), &QtTouchReplay::polled, this, [this](quint64 ms) {
    if (touchTable_->isVisible()) RefreshTouchTable();
    // Recorded times need not begin at 0. With a first poll at 5000 ms, one at 5250 ms is sampled
    // at 0.25 s.
    if (!replayFirstPoll_) replayFirstPoll_ = ms;
    TouchPolled(touchReplay_->Replay().State(), static_cast<double>(ms - *replayFirstPoll_) / 1000.0);
  });
  connect(touchReplay_.get(), &QtTouchReplay::finished, this, [this] {
    RefreshTouchTable();
    Log(Text::Counted(NR_TRANSLATE_N_NOOP("nrflash", "--> 回放结束，共 %n 次轮询"),
                      static_cast<long long>(touchReplay_->Replay().Polls())));
    touchPanel_->setEnabled(true);
    tuningPanel_->SetReplaying(false);
  });
  touchPanel_->setEnabled(false);  // the board's buttons wait for the end of the replay
  tuningPanel_->SetReplaying(true);
  Log(Text::Format(NR_TRANSLATE_NOOP("nrflash", "--> 回放会话：%1"), {Text::Value(Utf8(QDir::toNativeSeparators(path)))}));
  // Started last, so the handlers are connected and the panels set before a poll or the end can
  // arrive.
  touchReplay_->Start();
  return true;
}

// Does nothing before the first replay; after one that has ended it only enables the panels again,
// without a log line. touchReplay_ is not released, because touchTableSource_ may still point into
// it.
void CVX81KX_UPGRADEDlg::StopReplay() {
  if (!touchReplay_) return;
  if (touchReplay_->Running()) {
    touchReplay_->Stop();
    RefreshTouchTable();
    Log(NR_TRANSLATE_NOOP("nrflash", "--> 回放已停止"));
  }
  touchPanel_->setEnabled(true);
  tuningPanel_->SetReplaying(false);
}

}  // namespace nrflash
