// SPDX-License-Identifier: MIT
// What the programmer engine needs from the world around it. The window
// and the command-line tool implement it over a HID link and its reader
// thread, with QTimers (QtProgrammerHost) or Asio's steady timers
// (AsioProgrammerHost); tests implement it as a recorder with a fake clock.
#pragma once

#include <string_view>

#include "core/LogLine.h"
#include "programmer/ProgrammerReports.h"

namespace nrflash {

enum class ProgrammerTimer {
  StartPause = 1,  // one-shot: the 100 ms before the start report
  Reply = 2,       // one-shot: the awaited reply did not come in time
};

// How a download ended, for callers that report it (exit codes).
enum class ProgrammerOutcome {
  Stored,        // the programmer holds the image, model, limit and file tag
  Failed,        // it answered wrongly or not at all (the log says which)
  Cancelled,
  NoProgrammer,  // none found, or found but not openable; nothing was sent
  LinkLost,      // the programmer could not be written or went away
};

// How a download ended, and what went wrong in the engine's own words: the
// first red line of the download, empty when it was stored or cancelled.
struct ProgrammerResult {
  ProgrammerOutcome outcome = ProgrammerOutcome::Failed;
  Text failure;
};

// The result of looking for the programmer.
struct ProgrammerSearch {
  bool found = false;
  // Programmers that were found but could not be opened for reading and
  // writing (held by another program, or no access rights).
  int unopenable = 0;
};

class ProgrammerHost {
 public:
  virtual ~ProgrammerHost() = default;

  // Finds the programmer and opens it for reading and writing. A programmer
  // that is open and being read already is kept.
  virtual ProgrammerSearch FindProgrammer() = 0;
  // Writes one output report; false when the write failed.
  virtual bool SendOutReport(const OutReport& report) = 0;
  // Starts the reader unless one is running on the open programmer.
  virtual void StartReader() = 0;

  virtual void StartTimer(ProgrammerTimer timer, int ms) = 0;  // one-shot
  virtual void StopTimer(ProgrammerTimer timer) = 0;

  virtual void Log(LogColour colour, const Text& message) = 0;
  // A new burn cycle empties the log.
  virtual void ClearLog() = 0;
  // A message the user must acknowledge.
  virtual void ShowMessage(const Text& text) = 0;
  virtual void SetProgressRange(int low, int high) = 0;
  virtual void SetProgress(int position) = 0;
  // The panel's buttons: download off and cancel on while downloading.
  virtual void ShowDownloading(bool downloading) = 0;
  // Called once per started download, after its last effect.
  virtual void OperationEnded(const ProgrammerResult& result) = 0;
};

}  // namespace nrflash
