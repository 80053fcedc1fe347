// SPDX-License-Identifier: MIT
#include "image/ImageLoader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <system_error>

#include "image/ImageMath.h"
#include "image/IntelHexReader.h"

namespace nrflash {
namespace {

LoadResult Failure(LoadOutcome outcome, std::uint32_t capacity, Text message) {
  LoadResult r;
  r.outcome = outcome;
  r.FlashCapacity = capacity;
  r.message = std::move(message);
  return r;
}

LoadResult TooBig(std::uint32_t capacity) {
  LoadResult r = Failure(LoadOutcome::TooBig, capacity, kFileTooBigMessage);
  r.logMessage = kFileTooBigLogLine;
  r.logColour = LogColour::Red;
  return r;
}

// Fills in the lengths and checksum. In ISP mode a download covers the image
// rounded up to whole blocks; the other modes always send the whole flash.
std::shared_ptr<FirmwareImage> Finish(std::vector<std::uint8_t> bytes, std::uint64_t imageLength, ChipCode chip,
                                      WorkMode mode) {
  auto image = std::make_shared<FirmwareImage>();
  image->chip = chip;
  image->mode = mode;
  image->bytes = std::move(bytes);
  image->ImageLength = mode == WorkMode::Isp ? imageLength : image->FlashCapacity();
  const BlockRounding rounding = RoundToBlocks(image->ImageLength);
  image->BlockCount = rounding.blockCount;
  image->DownloadLength = rounding.roundedLength;
  image->ImageChecksum = SumChecksum(image->bytes);
  return image;
}

LoadResult Loaded(std::shared_ptr<FirmwareImage> image) {
  LoadResult r;
  r.outcome = LoadOutcome::Loaded;
  r.FlashCapacity = image->FlashCapacity();
  r.logMessage = Text::Format(NR_TRANSLATE_NOOP("nrflash", "--> 程序文件装载成功，校验码为：%1 "),
                              {Text::Value(FormatText("%.8x", image->ImageChecksum))});
  r.image = std::move(image);
  return r;
}

struct FileContent {
  std::optional<std::string> data;  // nullopt when the file cannot be read
  std::string reason;               // then the system's reason
};

std::string SystemReason(int error) { return std::generic_category().message(error); }

std::FILE* OpenForReading(const std::filesystem::path& path) {
#ifdef _WIN32
  return _wfopen(path.c_str(), L"rb");
#else
  return std::fopen(path.c_str(), "rb");
#endif
}

// Reads at most `limit` + 1 bytes, so that a file over the limit is seen as
// such without reading it whole.
FileContent ReadAtMost(const std::filesystem::path& path, std::uint64_t limit) {
  std::error_code ec;
  // Opening a folder succeeds on some systems; reading it never does.
  if (std::filesystem::is_directory(path, ec)) return {std::nullopt, SystemReason(EISDIR)};
  errno = 0;
  std::FILE* file = OpenForReading(path);
  if (!file) return {std::nullopt, SystemReason(errno != 0 ? errno : EIO)};
  std::string data(static_cast<std::size_t>(limit) + 1, '\0');
  errno = 0;
  const std::size_t got = std::fread(data.data(), 1, data.size(), file);
  const bool failed = std::ferror(file) != 0;
  const int error = errno != 0 ? errno : EIO;
  std::fclose(file);
  if (failed) return {std::nullopt, SystemReason(error)};
  data.resize(got);
  return {std::move(data), {}};
}

}  // namespace

LoadResult BuildImageFromRaw(std::span<const std::uint8_t> file, ChipCode chip, WorkMode mode) {
  const std::uint32_t capacity = FlashCapacityOf(chip);
  if (file.size() > capacity) return TooBig(capacity);

  // An empty file holds no program: an all-0xFF image would erase a chip and
  // report success.
  if (file.empty()) return Failure(LoadOutcome::EmptyFile, capacity, kEmptyFileMessage);

  std::vector<std::uint8_t> bytes(capacity, 0xFF);
  std::ranges::copy(file, bytes.begin());
  return Loaded(Finish(std::move(bytes), file.size(), chip, mode));
}

LoadResult BuildImageFromHexText(std::string_view text, ChipCode chip, WorkMode mode) {
  const std::uint32_t capacity = FlashCapacityOf(chip);
  if (text.size() > kMaxHexFileBytes) return TooBig(capacity);

  HexParseResult parsed = ParseIntelHex(text, capacity);
  switch (parsed.outcome) {
    case HexOutcome::Loaded:
      return Loaded(Finish(std::move(parsed.image), parsed.imageSize, chip, mode));
    case HexOutcome::TooBig:
      return TooBig(capacity);
    case HexOutcome::NoEndRecord:
      return Failure(LoadOutcome::NoEndRecord, capacity, kNoEndRecordMessage);
    case HexOutcome::BadRecord:
      break;
  }
  return Failure(LoadOutcome::BadRecord, capacity, HexFaultMessage(parsed.fault, parsed.faultLine));
}

LoadResult LoadImageFile(const std::filesystem::path& path, ChipCode chip, WorkMode mode) {
  const std::uint32_t capacity = FlashCapacityOf(chip);
  // Enough to tell a file over its limit; a file the name leaves open may
  // turn out to be either.
  std::uint64_t limit = std::max<std::uint64_t>(kMaxHexFileBytes, capacity);
  switch (ImageFormatByName(path)) {
    case NamedFormat::IntelHex: limit = kMaxHexFileBytes; break;
    case NamedFormat::Raw: limit = capacity; break;
    case NamedFormat::Unknown: break;
  }
  FileContent content = ReadAtMost(path, limit);
  if (!content.data) {
    LoadResult r = Failure(LoadOutcome::CannotOpen, capacity, kCannotReadMessage);
    r.reason = std::move(content.reason);
    return r;
  }
  const std::string& data = *content.data;
  const ImageFormat format = DecideImageFormat(path, data);
  LoadResult r;
  if (format == ImageFormat::IntelHex) {
    r = BuildImageFromHexText(data, chip, mode);
  } else {
    const auto* first = reinterpret_cast<const std::uint8_t*>(data.data());
    r = BuildImageFromRaw({first, data.size()}, chip, mode);
  }
  r.format = format;
  return r;
}

}  // namespace nrflash
