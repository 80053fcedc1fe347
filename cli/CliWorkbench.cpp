// SPDX-License-Identifier: MIT
#include "cli/CliWorkbench.h"


#include "cli/CliLanguage.h"
#include "cli/ExitCodes.h"
#include "cli/InterruptNotifier.h"
#include "cli/LoadFailure.h"
#include "cli/Utf8Arguments.h"
#include "core/Utf8Path.h"
#include "image/ImageMath.h"
#include "isp/IspFrames.h"
#include "isp/LoaderSource.h"

namespace nrflash::cli {

// Turns a command's options into a loaded workbench, and an operation's result into the process's
// exit code. CliWorkbench sets up model, loaders and rate first; LoadIspJob then loads the file
// through LoadInto and builds the job from the image this leaves in the bench. Failures up to that
// point are reported through the events, later ones by way of ExitCodeOf.
int UpgradeBaudIndexOf(const std::string& baud) {
  if (baud == "auto") return 0;
  for (int i = 1; i <= 8; ++i)
    if (std::to_string(BaudRateTable[static_cast<std::size_t>(i)]) == baud) return i;
  // An unknown rate counts as AUTO; the comparison is by text, so "09600" does not match 9600.
  return 0;
}

Workbench CliWorkbench(ChipCode model, const std::string& loaderDir, const std::string& baud) {
  Workbench bench;
  bench.SetModel(model);
  // Held in a local so that the pointer from c_str() stays valid during the LoaderFolder call.
  const std::optional<std::string> fromEnvironment = Utf8Environment(kLoaderDirEnv);
  bench.SetLoaderFolder(LoaderFolder(PathFromUtf8(loaderDir), fromEnvironment ? fromEnvironment->c_str() : nullptr));
  bench.SetUpgradeBaudIndex(UpgradeBaudIndexOf(baud));
  bench.SetCalibrateRc(true);
  return bench;
}

std::optional<std::string> LoadInto(Workbench& bench, const std::string& file, WorkMode mode) {
  const std::filesystem::path path = PathFromUtf8(file);
  const LoadResult result = bench.LoadFile(path, mode);
  if (!result.Loaded()) return LoadFailureText(file, result);
  bench.SetProgrammerFileTag(ProgrammerFileTag(path.filename().u16string()));
  return std::nullopt;
}

std::optional<IspJob> LoadIspJob(Workbench& bench, const std::string& file, JsonEvents& events) {
  if (auto error = LoadInto(bench, file, WorkMode::Isp)) {
    events.Fail(kExitFileError, *error);
    return std::nullopt;
  }
  // Added before the job is built, so that a failure there still shows the checksum in the start
  // event.
  events.AddStartFields(Json{{"checksum_hex", ChecksumDigits(bench.Image()->ImageChecksum)}});
  JobOrError<IspJob> made = bench.MakeIspJob();
  if (!made.job) events.Fail(kExitFileError, Shown(made.error));
  // Empty after a failure, which the caller sees as nullopt.
  return std::move(made.job);
}

int ExitCodeOf(const OperationResult& result) {
  switch (result.kind) {
    case ResultKind::Done: return kExitOk;
    case ResultKind::Failed: return kExitOperationFailed;
    case ResultKind::FileError: return kExitFileError;
    case ResultKind::PortError: return kExitPortError;
    case ResultKind::StoredNoTarget: return kExitStoredNoTarget;
    case ResultKind::Cancelled: return CancelledExitCode();
  }
  return kExitOperationFailed;
}

}  // namespace nrflash::cli
