#include "image/ImageLoader.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>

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

// Reads at most `limit` + 1 bytes, so that a file over the limit is seen as
// such without reading it whole. nullopt when the file cannot be read.
std::optional<std::string> ReadAtMost(const std::filesystem::path& path, std::uint64_t limit) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string data(static_cast<std::size_t>(limit) + 1, '\0');
  in.read(data.data(), static_cast<std::streamsize>(data.size()));
  if (in.bad()) return std::nullopt;
  data.resize(static_cast<std::size_t>(in.gcount()));
  return data;
}

}  // namespace

bool FileIsHex(std::string_view path) {
  std::string lower(path);
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find(".hex") != std::string::npos;
}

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

LoadResult LoadImageFile(const std::filesystem::path& path, bool fileIsHex, ChipCode chip, WorkMode mode) {
  const std::uint32_t capacity = FlashCapacityOf(chip);
  const std::uint64_t limit = fileIsHex ? kMaxHexFileBytes : capacity;
  std::optional<std::string> data = ReadAtMost(path, limit);
  if (!data) return Failure(LoadOutcome::CannotOpen, capacity, kCannotReadMessage);
  if (fileIsHex) return BuildImageFromHexText(*data, chip, mode);
  const auto* first = reinterpret_cast<const std::uint8_t*>(data->data());
  return BuildImageFromRaw({first, data->size()}, chip, mode);
}

}  // namespace nrflash
