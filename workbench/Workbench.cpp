// SPDX-License-Identifier: MIT
#include "workbench/Workbench.h"

#include "isp/LoaderImage.h"
#include "isp/LoaderSource.h"

namespace nrflash {

LoadResult Workbench::LoadFile(const std::filesystem::path& file, WorkMode mode) {
  LoadResult result = LoadImageFile(file, model_, mode);
  if (result.Loaded()) {
    // Reload passes file_ itself as `file`, so this may be a self-assignment, which leaves the
    // path unchanged.
    file_ = file;
    image_ = result.image;
  }
  return result;
}

// Drops path and image together, so HasFile turns false; ReleaseImage keeps the path, which Reload
// needs.
void Workbench::ClearFile() {
  file_.clear();
  image_.reset();
}

JobOrError<IspJob> Workbench::MakeIspJob() const {
  // Dereferenced unchecked: model_ must be a code the catalogue knows.
  const ChipModel& model = *FindChipByCode(model_);
  const int series = ChipSeriesOf(model.code);
  LoaderChoice loader = ChooseLoader(series, LoaderImage(series), loaderFolder_);
  if (!loader.ok()) return {std::nullopt, std::move(loader.error)};
  IspJob job;
  job.port = port_;
  job.image = image_;
  // Without an image the job is still built, with a null image and checksum 0.
  job.ImageChecksum = image_ ? image_->ImageChecksum : 0;
  job.modelWord = model.IspModelWord;
  job.loader = std::move(loader.bytes);
  job.loaderOrigin = std::move(loader.origin);
  job.UpgradeBaudIndex = upgradeBaudIndex_;
  job.CalibrateRc = calibrateRc_;
  return {std::move(job), {}};
}

ProgrammerJob Workbench::MakeProgrammerJob(std::optional<std::uint32_t> burnLimit) const {
  const ChipModel& model = *FindChipByCode(model_);
  ProgrammerJob job;
  job.image = image_;
  job.modelWord = model.ProgrammerModelWord;
  job.modelName = std::string(model.DisplayName);
  // The flag keeps "no limit" apart from a limit of 0: nullopt gives false and 0, while a given 0
  // gives true and 0.
  job.BurnLimitEnabled = burnLimit.has_value();
  job.BurnLimit = burnLimit.value_or(0);
  job.fileTag = fileTag_;
  return job;
}

}  // namespace nrflash
