// SPDX-License-Identifier: MIT
#include "isp/StationPort.h"

#include "isp/StationCsv.h"

namespace nrflash {

// Drives one port as a state machine fed by events: a handshake answer, an operation's end or a
// retry tick changes the state and may ask the host for the next step. Next starts a handshake,
// OnHandshakeAnswered opens a chip, and OnOperationEnded closes it through EndChip before going on
// to Next or Retry. stopping_ and finishing_ are never reset, so once either is set both of those
// lead to Stopped.
const char* StationPortStateName(StationPortState state) {
  switch (state) {
    case StationPortState::Idle: return "idle";
    case StationPortState::Waiting: return "waiting";
    case StationPortState::Programming: return "programming";
    case StationPortState::Verifying: return "verifying";
    case StationPortState::Retrying: return "retrying";
    case StationPortState::Stopping: return "stopping";
    case StationPortState::Stopped: return "stopped";
  }
  return "idle";
}

StationPort::StationPort(StationPortHost& host, StationPortSettings settings) : host_(host), settings_(settings) {}

void StationPort::SetState(StationPortState state, std::string_view detail) {
  state_ = state;
  host_.StateChanged(state, detail);
}

void StationPort::Start() {
  if (state_ != StationPortState::Idle) return;
  Next();
}

// The next handshake, unless the station is ending.
void StationPort::Next() {
  if (stopping_ || finishing_) {
    SetState(StationPortState::Stopped);
    return;
  }
  failure_.clear();
  // Flag and state are set before the host is called, so an answer or an end delivered from inside
  // StartProgram would already pass the handlers' guards.
  operationRunning_ = true;
  SetState(StationPortState::Waiting);
  host_.StartProgram();
}

void StationPort::Retry(std::string_view why) {
  if (stopping_ || finishing_) {
    SetState(StationPortState::Stopped);
    return;
  }
  if (!settings_.keepTrying) {
    SetState(StationPortState::Stopped, why);
    return;
  }
  SetState(StationPortState::Retrying, why);
  host_.StartRetryTimer(settings_.retryMs);
}

void StationPort::OnHandshakeAnswered(bool viaDownloader) {
  // An answer outside Waiting is ignored, so a repeated one cannot restart the chip's clock or
  // clear its failure.
  if (state_ != StationPortState::Waiting) return;
  opened_ = true;
  chip_ = true;
  viaDownloader_ = viaDownloader;
  chipStart_ = host_.NowMs();
  failure_.clear();
  SetState(StationPortState::Programming);
}

void StationPort::EndChip(ChipVerdict verdict, bool verified, std::string_view fallbackFailure) {
  ChipResult result;
  result.verdict = verdict;
  // The unsigned difference stays right when the millisecond counter wraps: start 4294967000 and
  // now 704 give 1000 ms, so 1.0 s.
  result.seconds = static_cast<std::uint32_t>(host_.NowMs() - chipStart_) / 1000.0;
  result.verified = verified;
  if (verdict != ChipVerdict::Passed) result.failure = failure_.empty() ? std::string(fallbackFailure) : failure_;
  // The chip is closed before the host hears of it, so ChipUnderWay() is already false inside
  // ChipDone.
  chip_ = false;
  failure_.clear();
  host_.ChipDone(result);
}

void StationPort::OnOperationEnded(IspOutcome outcome, std::string_view failure) {
  if (!operationRunning_) return;
  operationRunning_ = false;
  // Only the first failure text is kept, so one from the write survives the verify that follows
  // it.
  if (chip_ && failure_.empty() && !failure.empty()) failure_ = FailureText(failure);
  if (outcome != IspOutcome::LinkNotOpened) opened_ = true;

  if (outcome == IspOutcome::Written && chip_) {
    // The chip stays open across the verify, so its seconds include both operations. After Stop()
    // the verify is skipped and a finished write still counts as passed, unverified; Finish() does
    // not skip it.
    if (settings_.verify && viaDownloader_ && !stopping_) {
      operationRunning_ = true;
      SetState(StationPortState::Verifying);
      host_.StartVerify();
      return;
    }
    EndChip(ChipVerdict::Passed, false, {});
  } else if (outcome == IspOutcome::VerifyEqual || outcome == IspOutcome::VerifyDone) {
    // VerifyDone passes the chip as well, but only VerifyEqual marks it as verified.
    if (chip_) EndChip(ChipVerdict::Passed, outcome == IspOutcome::VerifyEqual, {});
  } else if (outcome == IspOutcome::VerifyDiffers) {
    if (chip_) EndChip(ChipVerdict::Failed, true, "checksum differs");
  } else if (outcome == IspOutcome::StoredNoTarget) {
    // The box took the image but found no chip on its socket: no chip.
    chip_ = false;
    Retry("no target chip on the downloader");
    return;
  } else if (outcome == IspOutcome::Cancelled) {
    if (chip_) EndChip(ChipVerdict::Cancelled, false, "cancelled");
    SetState(StationPortState::Stopped);
    return;
  } else if (outcome == IspOutcome::LinkNotOpened) {
    if (chip_) EndChip(ChipVerdict::Failed, false, "the port could not be opened");
    // opened_ separates a port that never opened, which stops for good, from one that worked
    // before and is worth retrying.
    if (!opened_) {
      // Waiting would not make a mistyped name appear.
      unusable_ = true;
      SetState(StationPortState::Stopped, "the port could not be opened");
      return;
    }
    Retry("the port could not be opened");
    return;
  } else {
    // Failed, or the link went away: a chip under way failed and the port
    // starts again at once (and retries if it cannot open); with no chip the
    // port itself is the trouble.
    if (!chip_) {
      Retry("the link failed");
      return;
    }
    EndChip(ChipVerdict::Failed, false, "failed");
    // Without keepTrying a lost link stops the port here; a plain Failed goes on to the next chip
    // under either setting.
    if (outcome == IspOutcome::LinkLost && !settings_.keepTrying) {
      SetState(StationPortState::Stopped, "the link failed");
      return;
    }
  }
  Next();
}

void StationPort::OnRetryTimer() {
  if (state_ != StationPortState::Retrying) return;
  Next();
}

void StationPort::Stop() {
  // Set before the switch, because the cancelled operation may end with another outcome, and Next
  // and Retry then still have to stop.
  stopping_ = true;
  switch (state_) {
    case StationPortState::Waiting:
    case StationPortState::Programming:
    case StationPortState::Verifying:
      SetState(StationPortState::Stopping);
      host_.CancelOperation();
      break;
    case StationPortState::Retrying:
      host_.StopRetryTimer();
      SetState(StationPortState::Stopped);
      break;
    case StationPortState::Idle:
      SetState(StationPortState::Stopped);
      break;
    case StationPortState::Stopping:
    case StationPortState::Stopped:
      break;
  }
}

void StationPort::Finish() {
  finishing_ = true;
  switch (state_) {
    case StationPortState::Waiting:
      // No chip has answered: nothing to finish.
      SetState(StationPortState::Stopping);
      host_.CancelOperation();
      break;
    case StationPortState::Retrying:
      host_.StopRetryTimer();
      SetState(StationPortState::Stopped);
      break;
    case StationPortState::Idle:
      SetState(StationPortState::Stopped);
      break;
    // The chip under way is left alone; when its operation ends, Next sees finishing_ and stops
    // the port.
    case StationPortState::Programming:
    case StationPortState::Verifying:
    case StationPortState::Stopping:
    case StationPortState::Stopped:
      break;
  }
}

}  // namespace nrflash
