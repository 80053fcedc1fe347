// SPDX-License-Identifier: MIT
// What the user works on, below the window and the command-line tool: the
// firmware file, the chip model, the loader folder, the port and the rate to
// ask the chip for. It loads the file and builds every job from the image it
// loaded last, so what is sent is what was loaded and shown, and both front
// ends build their jobs the same way.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/ChipCatalog.h"
#include "core/Text.h"
#include "core/WorkMode.h"
#include "image/ImageLoader.h"
#include "image/ProgrammerFileTag.h"
#include "isp/IspEngine.h"
#include "programmer/ProgrammerEngine.h"

namespace nrflash {

// The procedures that take turns on the one serial link.
enum class LinkUser { Isp, Touch };

// A job, or why none could be built (a message box text).
template <typename Job>
struct JobOrError {
  std::optional<Job> job;
  Text error;
};

class Workbench {
 public:
  void SetModel(ChipCode model) { model_ = model; }
  ChipCode Model() const { return model_; }
  // The folder the chip maker's loaders are taken from; empty: the built-in ones.
  void SetLoaderFolder(std::filesystem::path folder) { loaderFolder_ = std::move(folder); }
  void SetPort(std::string port) { port_ = std::move(port); }
  const std::string& Port() const { return port_; }
  void SetUpgradeBaudIndex(int index) { upgradeBaudIndex_ = index; }  // 0 = AUTO: the chip chooses
  void SetCalibrateRc(bool calibrate) { calibrateRc_ = calibrate; }

  // Loads `file` for the model as `mode` takes it. Loaded, it becomes the
  // file and its image the one the jobs send; otherwise both stay as they
  // were.
  LoadResult LoadFile(const std::filesystem::path& file, WorkMode mode);
  // Loads the file again (it may have been rebuilt, or the model changed).
  LoadResult Reload(WorkMode mode) { return LoadFile(file_, mode); }
  void ClearFile();
  bool HasFile() const { return !file_.empty(); }
  const std::filesystem::path& File() const { return file_; }

  // The image loaded last; null before a load and after ReleaseImage.
  const ImagePtr& Image() const { return image_; }
  // The user's cancel drops the image; the next operation loads the file again.
  void ReleaseImage() { image_.reset(); }

  // The name the programmer keeps with the image (ProgrammerFileTag); none
  // until it is set.
  void SetProgrammerFileTag(FileTag tag) { fileTag_ = tag; }
  const FileTag& ProgrammerTag() const { return fileTag_; }

  // Who owns the serial link's bytes in `mode`: the touch link procedure
  // in touch debug mode, the ISP engine otherwise (the programmer has a
  // link of its own).
  static LinkUser LinkOwnerIn(WorkMode mode) { return mode == WorkMode::TouchDebug ? LinkUser::Touch : LinkUser::Isp; }

  // The ISP job: the image loaded last and its own checksum, the model's
  // word, the loader of its series (the folder's file, else built in), the
  // port and the rate. Fails when the folder's loader cannot be used.
  JobOrError<IspJob> MakeIspJob() const;
  // The programmer's job: the image loaded last, the model, the burn-count
  // limit (none: no limit) and the file tag.
  ProgrammerJob MakeProgrammerJob(std::optional<std::uint32_t> burnLimit) const;

 private:
  ChipCode model_ = kDefaultChipCode;
  std::filesystem::path file_;
  std::filesystem::path loaderFolder_;
  std::string port_;
  int upgradeBaudIndex_ = 0;
  bool calibrateRc_ = true;
  ImagePtr image_;
  FileTag fileTag_{};
};

}  // namespace nrflash
