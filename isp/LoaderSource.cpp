// SPDX-License-Identifier: MIT
#include "isp/LoaderSource.h"

#include <fstream>

#include "core/LogLine.h"
#include "core/Utf8Path.h"

namespace nrflash {
namespace {

// Settles which loader program is used and where it came from, with each refusal carried as text
// in the result. LoaderFolder picks the folder and ChooseLoader takes it from there, using
// LoaderFileName and LoaderSize to find the series' file and hold it to its exact length. Refused
// builds the failing result, so bytes and origin stay empty whenever error is set.
LoaderChoice Refused(Text error) {
  LoaderChoice c;
  c.error = std::move(error);
  return c;
}

}  // namespace

std::string LoaderFileName(int series) { return "loader_series" + std::to_string(series) + ".bin"; }

std::size_t LoaderSize(int series) {
  switch (series) {
    case 2:
    case 3: return 2048;
    case 4: return 1024;
    default: return 0;
  }
}

LoaderChoice ChooseLoader(int series, std::span<const std::uint8_t> builtIn, const std::filesystem::path& folder) {
  const std::size_t size = LoaderSize(series);
  // Without a folder the built-in span is copied as given and the size table is not consulted: an
  // empty span yields an ok() choice with no bytes.
  if (folder.empty()) {
    LoaderChoice c;
    c.bytes.assign(builtIn.begin(), builtIn.end());
    c.origin = Text::Format(NR_TRANSLATE_NOOP("nrflash", "内置 %1"), {Text::Value(LoaderFileName(series))});
    return c;
  }
  if (size == 0) return Refused(Text::Format(NR_TRANSLATE_NOOP("nrflash", "系列%1的芯片没有加载程序!"), {Text::Value(std::to_string(series))}));

  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec))
    return Refused(Text::Format(NR_TRANSLATE_NOOP("nrflash", "加载程序目录不存在：%1"), {Text::Value(Utf8Of(folder))}));
  const std::filesystem::path file = folder / LoaderFileName(series);
  const std::string shown = Utf8Of(file);
  if (!std::filesystem::is_regular_file(file, ec)) return Refused(Text::Format(NR_TRANSLATE_NOOP("nrflash", "加载程序文件不存在：%1"), {Text::Value(shown)}));
  const std::uintmax_t actual = std::filesystem::file_size(file, ec);
  // Must come before the size comparison: on failure file_size returns the largest uintmax_t,
  // which would be reported as the file's length.
  if (ec) return Refused(Text::Format(NR_TRANSLATE_NOOP("nrflash", "读取加载程序文件出错：%1"), {Text::Value(shown)}));
  if (actual != size)
    return Refused(Text::Format(NR_TRANSLATE_NOOP("nrflash", "加载程序文件大小不对：%1 有 %2 字节，系列%3的加载程序须为 %4 字节!"),
                                {Text::Value(shown), Text::Value(std::to_string(actual)),
                                 Text::Value(std::to_string(series)), Text::Value(std::to_string(size))}));

  LoaderChoice c;
  c.bytes.resize(size);
  std::ifstream in(file, std::ios::binary);
  in.read(reinterpret_cast<char*>(c.bytes.data()), static_cast<std::streamsize>(size));
  // A file that shrank after the size check ends here, because a short read sets the stream's fail
  // bit.
  if (!in || in.gcount() != static_cast<std::streamsize>(size)) return Refused(Text::Format(NR_TRANSLATE_NOOP("nrflash", "读取加载程序文件出错：%1"), {Text::Value(shown)}));
  c.origin = Text::Value(shown);
  return c;
}

std::filesystem::path LoaderFolder(const std::filesystem::path& chosen, const char* environment) {
  if (!chosen.empty()) return chosen;
  // A variable that is set but empty counts as not set.
  if (environment && *environment) return PathFromUtf8(environment);
  return {};
}

}  // namespace nrflash
