// SPDX-License-Identifier: MIT
// "连续编程" on the ISP panel: while it is ticked, a program that finished
// with a chip (written or failed) starts the next handshake at once, so the
// next chip is written as soon as it is powered, and the log keeps a running
// count of passed and failed chips. The run is a one-port station
// (ContinuousRun). The box is read as each chip ends: unticked, that chip
// (the one under way, or the next one if its handshake already waits) is
// the run's last. A cancel, a port that cannot be opened, a lost link or a
// failure before any chip answered ends it at once.
#include <QTimer>

#include "app/CVX81KX_UPGRADEDlg.h"
#include "isp/SerialNumbers.h"

namespace nrflash {

void CVX81KX_UPGRADEDlg::ConnectContinuousProgram() {
  connect(host_.get(), &QtIspHost::chipAnswered, this, [this](bool viaDownloader) {
    chipAnswered_ = true;
    if (continuousRun_) {
      continuousRun_->Port().OnHandshakeAnswered(viaDownloader);
      if (runSerials_) TakeChipSerial();
    }
  });
  // Every operation starts by clearing the log; the run's count so far
  // heads the next chip's lines.
  connect(host_.get(), &QtIspHost::logCleared, this, [this] {
    chipAnswered_ = false;
    if (continuousCounts_ && continuousCounts_->Totals().Finished() > 0) LogContinuousCount();
  });
  connect(host_.get(), &QtIspHost::operationEnded, this, &CVX81KX_UPGRADEDlg::ContinuousProgramEnded);
  // "取消" ends the run at once, also between two chips.
  connect(ispPanel_, &CUpdataModeDlg::cancelClicked, this, [this] {
    continuousRun_.reset();
    continuousCounts_.reset();
    runSerials_.reset();
  });
}

void CVX81KX_UPGRADEDlg::LogContinuousCount() {
  const ChipCounts& c = continuousCounts_->Totals();
  Log(Text::Format(NR_TRANSLATE_NOOP("nrflash", "--> 连续编程：合格 %1 片，失败 %2 片"),
                   {Text::Value(std::to_string(c.passed)), Text::Value(std::to_string(c.failed))}));
}

void CVX81KX_UPGRADEDlg::StartContinuousRun() {
  continuousCounts_.emplace(1, 0);
  ContinuousRunHost host;
  host.startProgram = [this] { QTimer::singleShot(0, this, [this] { StartRunProgram(); }); };
  host.cancel = [this] { Engine().CancelIspOperation(); };
  host.now = [this] { return host_->NowMs(); };
  host.chipDone = [this](const ChipResult& result) {
    // A cancelled chip has no verdict to count.
    if (result.verdict == ChipVerdict::Cancelled || !continuousCounts_) return;
    continuousCounts_->Record(0, result);
    LogContinuousCount();
  };
  host.stopped = [this] {
    QTimer::singleShot(0, this, [this] {
      if (continuousRun_ && continuousRun_->Port().State() == StationPortState::Stopped) {
        continuousRun_.reset();
        continuousCounts_.reset();
        runSerials_.reset();
      }
    });
  };
  continuousRun_ = std::make_unique<ContinuousRun>(std::move(host));
  continuousRun_->Port().Start();
}

// The run's next program operation, out of the engine's end event (the
// engine is not started from inside its own call). One that cannot start (the
// file no longer loads, another mode) ends the run.
void CVX81KX_UPGRADEDlg::StartRunProgram() {
  if (!continuousRun_) return;
  if (state_.mode != WorkMode::Isp || !StartProgram()) continuousRun_->Port().OnOperationEnded(IspOutcome::Failed);
}

void CVX81KX_UPGRADEDlg::ContinuousProgramEnded(const IspResult& result) {
  const bool ticked = ispPanel_->ContinuousBox().isChecked();
  if (continuousRun_) {
    // The box is read as each chip ends: unticked, this chip is the run's last.
    StationPort& port = continuousRun_->Port();
    if (!ticked && port.ChipUnderWay()) port.Finish();
    port.OnOperationEnded(result.outcome, result.failure.str());
    return;
  }
  // Ticked while a single program ran: its chip opens the run. Not with
  // serial numbers: that chip got none.
  if (!ticked || Engine().VerifyMode() || state_.mode != WorkMode::Isp) return;
  if (SerialNumberSettings::Load(*services_.settings).enabled) return;
  const bool passed = result.outcome == IspOutcome::Written;
  if (!passed && !(chipAnswered_ && result.outcome == IspOutcome::Failed)) return;
  StartContinuousRun();
  continuousCounts_->Record(0, ChipResult{passed ? ChipVerdict::Passed : ChipVerdict::Failed, 0, "", false});
  LogContinuousCount();
}

bool CVX81KX_UPGRADEDlg::StartRunSerials() {
  runSerials_.reset();
  runSerialSettings_ = SerialNumberSettings::Load(*services_.settings);
  ispPanel_->ShowNextSerial({});  // a run without serial numbers shows none
  if (!runSerialSettings_.enabled) return true;
  auto refuse = [this](const std::string& why) {
    Log(Text::Format(NR_TRANSLATE_NOOP("nrflash", "--> 序列号：%1"), {Text::Value(why)}), LogColour::Red);
    services_.notifier->ShowMessage(Text::Format(NR_TRANSLATE_NOOP("nrflash", "序列号：%1"), {Text::Value(why)}));
    return false;
  };
  if (!state_.HasFile() || !ReloadSelectedFile() || !Bench().Image()) return true;  // StartProgram says why
  const std::string problem =
      SerialPlacementProblem(*Bench().Image(), runSerialSettings_.layout, runSerialSettings_.overwrite);
  if (!problem.empty()) return refuse(problem);
  SerialCounterFile::Opened opened = SerialCounterFile::Open(runSerialSettings_.counterFile.toStdString(),
                                                              runSerialSettings_.start, runSerialSettings_.step, false);
  if (!opened.counter) return refuse(opened.error);
  if (!SerialsFit(opened.counter->Next(), runSerialSettings_.step, 1, runSerialSettings_.layout.width,
                  runSerialSettings_.layout.format)) {
    return refuse("serial number " + std::to_string(opened.counter->Next()) + " does not fit " +
                  std::to_string(runSerialSettings_.layout.width) + " bytes as " +
                  SerialFormatName(runSerialSettings_.layout.format));
  }
  runSerials_ = std::move(opened.counter);
  ispPanel_->ShowNextSerial(QString::number(runSerials_->Next()));
  return true;
}

void CVX81KX_UPGRADEDlg::TakeChipSerial() {
  SerialCounterFile::ChipSerial chip;
  if (Bench().Image()) chip = runSerials_->TakeFor(*Bench().Image(), runSerialSettings_.layout);
  if (chip.number && !Engine().UseImage(chip.image))
    chip.error = "serial number " + std::to_string(*chip.number) + " came too late for this chip";
  if (!chip.number || !chip.error.empty()) {
    // That chip is not written, and the run ends: not from inside the engine's call.
    Log(Text::Format(NR_TRANSLATE_NOOP("nrflash", "--> 序列号：%1"), {Text::Value(chip.error)}), LogColour::Red);
    QTimer::singleShot(0, this, [this] {
      if (Engine().Running()) Engine().CancelIspOperation();
    });
    return;
  }
  Log(Text::Format(NR_TRANSLATE_NOOP("nrflash", "--> 序列号：%1"), {Text::Value(std::to_string(*chip.number))}));
  ispPanel_->ShowNextSerial(QString::number(runSerials_->Next()));
}

}  // namespace nrflash
