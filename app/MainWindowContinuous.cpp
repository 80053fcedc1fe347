// "连续编程" on the ISP panel: while it is ticked, a program that finished
// with a chip (written or failed) starts the next handshake at once, so the
// next chip is written as soon as it is powered, and the log keeps a running
// count of passed and failed chips. Unticking it ends the run after the chip
// under way; a cancel, a port that cannot be opened or a failure before any
// chip answered ends it at once.
#include <QTimer>

#include "app/CVX81KX_UPGRADEDlg.h"

namespace nrflash {

void CVX81KX_UPGRADEDlg::ConnectContinuousProgram() {
  // A click on "编程" begins a new run; "取消" ends it at once, also between
  // two chips.
  connect(ispPanel_, &CUpdataModeDlg::programClicked, this, [this] { continuousCounts_.reset(); });
  connect(ispPanel_, &CUpdataModeDlg::cancelClicked, this, [this] { continuousCounts_.reset(); });
  connect(host_.get(), &QtIspHost::chipAnswered, this, [this] { chipAnswered_ = true; });
  // Every operation starts by clearing the log; the run's count so far
  // heads the next chip's lines.
  connect(host_.get(), &QtIspHost::logCleared, this, [this] {
    chipAnswered_ = false;
    if (continuousCounts_ && continuousCounts_->Totals().Finished() > 0) LogContinuousCount();
  });
  connect(host_.get(), &QtIspHost::operationEnded, this, &CVX81KX_UPGRADEDlg::ContinuousProgramEnded);
}

void CVX81KX_UPGRADEDlg::LogContinuousCount() {
  const ChipCounts& c = continuousCounts_->Totals();
  Log(Text::Format(NR_TRANSLATE_NOOP("nrflash", "--> 连续编程：合格 %1 片，失败 %2 片"),
                   {Text::Value(std::to_string(c.passed)), Text::Value(std::to_string(c.failed))}));
}

void CVX81KX_UPGRADEDlg::ContinuousProgramEnded(const IspResult& result) {
  const IspOutcome outcome = result.outcome;
  const bool ticked = ispPanel_->ContinuousBox().isChecked();
  if (Engine().VerifyMode() || (!ticked && !continuousCounts_)) return;
  if (!continuousCounts_) continuousCounts_.emplace(1, 0);

  // A chip that answered and was not cancelled has a result; the run goes
  // on after a written chip or a failed one, not after a dead link.
  const bool passed = outcome == IspOutcome::Written;
  const bool failed = !passed && chipAnswered_ && outcome != IspOutcome::Cancelled &&
                      outcome != IspOutcome::LinkNotOpened;
  if (passed || failed) {
    continuousCounts_->Record(0, ChipResult{passed ? ChipVerdict::Passed : ChipVerdict::Failed, 0, "", false});
    LogContinuousCount();
  }
  const bool goOn = passed || (failed && outcome == IspOutcome::Failed);
  if (!goOn || !ticked) {
    continuousCounts_.reset();
    return;
  }
  StartNextChip();
}

// Out of the engine's end event (the engine is not started from inside its
// own call), and only while the run still stands.
void CVX81KX_UPGRADEDlg::StartNextChip() {
  QTimer::singleShot(0, this, [this] {
    if (!continuousCounts_ || !ispPanel_->ContinuousBox().isChecked() || state_.mode != WorkMode::Isp) return;
    StartProgram();
  });
}

}  // namespace nrflash
