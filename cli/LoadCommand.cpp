// SPDX-License-Identifier: MIT
#include <cstdio>
#include <fstream>
#include <memory>

#include "cli/CliLanguage.h"
#include "cli/CliWorkbench.h"
#include "cli/Commands.h"
#include "cli/ConsoleOutput.h"
#include "cli/ExitCodes.h"
#include "cli/JsonEvents.h"
#include "cli/LoadFailure.h"
#include "cli/TerminalLog.h"
#include "core/Utf8Path.h"
#include "image/ImageLoader.h"
#include "image/ImageMath.h"

namespace nrflash::cli {
namespace {

// Loads a firmware file for a chip model without touching any device, then reports its sizes and
// checksum as text or as JSON events. The parser fills the options and its callback runs RunLoad,
// which has a workbench read the file. The load's log line comes first, then either the failure
// text, or the optional dump followed by the summary. The exit code is handed back through the
// reference given at registration.
struct LoadOptions {
  std::string file;
  std::string model;
  std::string mode = "isp";
  bool json = false;
  std::string dumpImage;
};

const char* FormatName(ImageFormat format) { return format == ImageFormat::IntelHex ? "hex" : "raw"; }

// What --json's outcome says of the image.
Json ImageFields(const ChipModel& model, const FirmwareImage& image, ImageFormat format) {
  return Json{{"model", std::string(model.DisplayName)},
              {"format", FormatName(format)},
              {"capacity", image.FlashCapacity()},
              {"image_length", image.ImageLength},
              {"download_length", image.DownloadLength},
              {"block_count", image.BlockCount},
              {"checksum_hex", ChecksumDigits(image.ImageChecksum)}};
}

void PrintSummary(const ChipModel& model, const FirmwareImage& image, ImageFormat format) {
  // The name is printed with an explicit length, so it does not have to end in a null character.
  PrintText(stdout, "model            %.*s\n", static_cast<int>(model.DisplayName.size()), model.DisplayName.data());
  PrintText(stdout, "read as          %s\n", format == ImageFormat::IntelHex ? "Intel HEX" : "raw image");
  PrintText(stdout, "flash capacity   %u bytes\n", image.FlashCapacity());
  PrintText(stdout, "image length     %llu bytes\n", static_cast<unsigned long long>(image.ImageLength));
  PrintText(stdout, "download length  %llu bytes (%u blocks)\n", static_cast<unsigned long long>(image.DownloadLength),
              image.BlockCount);
  PrintText(stdout, "checksum         %s\n", ChecksumDigits(image.ImageChecksum).c_str());
}

// Replaces whatever the file held. If opening fails, the stream is already in a failed state,
// write() does nothing and the result is false.
bool WriteImage(const std::string& path, const FirmwareImage& image) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(image.bytes.data()), static_cast<std::streamsize>(image.bytes.size()));
  // Closing flushes the buffered bytes, so it comes before the test: an error such as a full disk
  // may only show up here, and the returned state then covers open, write and flush.
  out.close();
  return static_cast<bool>(out);
}

int RunLoad(const LoadOptions& opt) {
  const ChipModel& model = *FindChipByName(opt.model);  // validated by the parser
  // The parser lets through only "isp" and "programmer", so everything that is not "programmer"
  // means Isp.
  const WorkMode mode = opt.mode == "programmer" ? WorkMode::Programmer : WorkMode::Isp;

  JsonEvents events(opt.json ? stdout : nullptr, "load");
  events.Start(Json{{"file", opt.file}, {"model", std::string(model.DisplayName)}, {"mode", opt.mode}});
  TerminalLog terminalLog(stdout);
  JsonLogSink jsonLog(events);
  // The cast gives both arms of the conditional the common type LogSink; the two sinks are
  // different classes and would not combine otherwise.
  Logger logger(opt.json ? static_cast<LogSink&>(jsonLog) : terminalLog, Logger::SystemLocalTime);
  Workbench bench = CliWorkbench(model.code);
  const LoadResult result = bench.LoadFile(PathFromUtf8(opt.file), mode);

  // Logged before the result is tested, so a failed load shows its log line too.
  if (!result.logMessage.empty()) logger.Line(result.logMessage, result.logColour);
  if (!result.Loaded()) return events.Fail(kExitFileError, LoadFailureText(opt.file, result));

  const FirmwareImage& image = *result.image;
  // The dump is written before the outcome, so a run that could not write it ends as a file error
  // and never reports "loaded".
  if (!opt.dumpImage.empty() && !WriteImage(opt.dumpImage, image)) {
    return events.Fail(kExitFileError, "cannot write " + opt.dumpImage);
  }
  if (opt.json) {
    events.Outcome(kExitOk, "loaded", ImageFields(model, image, result.format));
  } else {
    PrintSummary(model, image, result.format);
  }
  return kExitOk;
}

}  // namespace

void AddLoadCommand(CLI::App& app, int& exitCode) {
  // Parsing happens after this function has returned. The options therefore live in a shared
  // object that the callback's copy of the pointer keeps alive, while the parser writes into its
  // fields.
  auto opt = std::make_shared<LoadOptions>();
  CLI::App* cmd = app.add_subcommand("load", "Load a HEX or BIN file for a model and show its sizes and checksum");
  cmd->add_option("FILE", opt->file, "Intel HEX or BIN file: .hex, .ihx, .ihex are HEX, .bin raw; any other name is HEX when its content is")
      ->required()
      ->check(FirmwareFiles());
  cmd->add_option("--model,-m", opt->model, "chip model, e.g. NR7QKM1014")->required()->check(ChipModelName());
  cmd->add_option("--mode", opt->mode, "work mode that decides the download length")
      ->check(CLI::IsMember({"isp", "programmer"}))
      ->capture_default_str();
  cmd->add_flag("--json", opt->json, "one JSON object per event on stdout (start, log; the last one is the outcome with the sizes and checksum)");
  cmd->add_option("--dump-image", opt->dumpImage, "write the whole flash image to this file")
      ->check(completion::OffersFiles());
  cmd->callback([opt, &exitCode]() { exitCode = RunLoad(*opt); });
}

}  // namespace nrflash::cli
