// SPDX-License-Identifier: MIT
// How an operation of the tool ended, in one shape for the window and the
// command-line tool: what kind of end it was, the word machines read, and
// why it failed in the engine's, loader's or system's own words.
#pragma once

#include <string>

#include "core/Text.h"
#include "isp/IspHost.h"
#include "programmer/ProgrammerHost.h"
#include "touch/TouchHost.h"

namespace nrflash {

enum class ResultKind {
  Done,            // written, stored, compared equal (or the loader placed)
  Failed,          // the chip, box or programmer said no, or did not answer
  FileError,       // the firmware file or the loader could not be used
  PortError,       // the port could not be opened, or the link went away
  StoredNoTarget,  // the downloader box kept the image but found no target
  Cancelled,
};

struct OperationResult {
  ResultKind kind = ResultKind::Failed;
  // "written", "equal", "differs", "loader-only", "stored-no-target",
  // "failed", "cancelled", "port-error", "link-lost", "stored",
  // "no-programmer", "file-error", "ended".
  std::string outcome = "failed";
  Text failure;  // why it did not go well; empty when it did (or nothing said why)

  bool Ok() const { return kind == ResultKind::Done; }
};

OperationResult ResultOf(const IspResult& result);
OperationResult ResultOf(const ProgrammerResult& result);
// How a touch session ended: what became of its link. Connected ends
// nothing and reads as done.
OperationResult ResultOf(TouchLinkEvent event);
// The firmware file or the loader could not be used; nothing was sent.
OperationResult FileFailure(Text why);

}  // namespace nrflash
