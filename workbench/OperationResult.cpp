// SPDX-License-Identifier: MIT
#include "workbench/OperationResult.h"

namespace nrflash {

// The failure text is copied first because the cases treat it in two ways. Those that assign a
// whole braced value replace it with an empty text, so a good end carries no reason; those that
// set only kind and outcome keep it. A value that no case names leaves the defaults, Failed and
// "failed", with the text kept.
OperationResult ResultOf(const IspResult& result) {
  OperationResult r;
  r.failure = result.failure;
  switch (result.outcome) {
    case IspOutcome::Written: r = {ResultKind::Done, "written", {}}; break;
    case IspOutcome::VerifyEqual: r = {ResultKind::Done, "equal", {}}; break;
    case IspOutcome::VerifyDone: r = {ResultKind::Done, "loader-only", {}}; break;
    case IspOutcome::VerifyDiffers: r.kind = ResultKind::Failed; r.outcome = "differs"; break;
    case IspOutcome::StoredNoTarget: r.kind = ResultKind::StoredNoTarget; r.outcome = "stored-no-target"; break;
    case IspOutcome::Failed: r.kind = ResultKind::Failed; r.outcome = "failed"; break;
    case IspOutcome::Cancelled: r.kind = ResultKind::Cancelled; r.outcome = "cancelled"; break;
    case IspOutcome::LinkNotOpened: r.kind = ResultKind::PortError; r.outcome = "port-error"; break;
    // Shares its kind with LinkNotOpened; only the outcome word tells a lost link from a port that
    // never opened.
    case IspOutcome::LinkLost: r.kind = ResultKind::PortError; r.outcome = "link-lost"; break;
  }
  return r;
}

OperationResult ResultOf(const ProgrammerResult& result) {
  OperationResult r;
  r.failure = result.failure;
  switch (result.outcome) {
    case ProgrammerOutcome::Stored: r = {ResultKind::Done, "stored", {}}; break;
    case ProgrammerOutcome::Failed: r.kind = ResultKind::Failed; r.outcome = "failed"; break;
    case ProgrammerOutcome::Cancelled: r.kind = ResultKind::Cancelled; r.outcome = "cancelled"; break;
    case ProgrammerOutcome::NoProgrammer: r.kind = ResultKind::PortError; r.outcome = "no-programmer"; break;
    case ProgrammerOutcome::LinkLost: r.kind = ResultKind::PortError; r.outcome = "link-lost"; break;
  }
  return r;
}

// An event brings no text, so failure stays empty in every branch. A lost link reads "port-error"
// here, not "link-lost" as in the other two overloads.
OperationResult ResultOf(TouchLinkEvent event) {
  switch (event) {
    case TouchLinkEvent::Connected:
    case TouchLinkEvent::Disconnected: return {ResultKind::Done, "ended", {}};
    case TouchLinkEvent::OpenFailed: return {ResultKind::PortError, "port-error", {}};
    case TouchLinkEvent::BoardSilent:
    case TouchLinkEvent::TargetSilent:
    case TouchLinkEvent::TargetRefused: return {ResultKind::Failed, "failed", {}};
    case TouchLinkEvent::LinkLost: return {ResultKind::PortError, "port-error", {}};
  }
  // Reached only by a value outside the cases above; the default result is Failed, so it can't
  // pass for success.
  return {};
}

OperationResult FileFailure(Text why) { return {ResultKind::FileError, "file-error", std::move(why)}; }

}  // namespace nrflash
