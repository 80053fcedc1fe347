#include "isp/LoaderSource.h"

#include <fstream>

#include "core/LogLine.h"
#include "core/Utf8Path.h"

namespace nrflash {
namespace {

LoaderChoice Refused(std::string error) {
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
  if (folder.empty()) {
    LoaderChoice c;
    c.bytes.assign(builtIn.begin(), builtIn.end());
    c.origin = "内置 " + LoaderFileName(series);
    return c;
  }
  if (size == 0) return Refused(FormatText("系列%d的芯片没有加载程序!", series));

  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec))
    return Refused("加载程序目录不存在：" + Utf8Of(folder));
  const std::filesystem::path file = folder / LoaderFileName(series);
  const std::string shown = Utf8Of(file);
  if (!std::filesystem::is_regular_file(file, ec)) return Refused("加载程序文件不存在：" + shown);
  const std::uintmax_t actual = std::filesystem::file_size(file, ec);
  if (ec) return Refused("读取加载程序文件出错：" + shown);
  if (actual != size)
    return Refused(FormatText("加载程序文件大小不对：%s 有 %ju 字节，系列%d的加载程序须为 %zu 字节!", shown.c_str(),
                              actual, series, size));

  LoaderChoice c;
  c.bytes.resize(size);
  std::ifstream in(file, std::ios::binary);
  in.read(reinterpret_cast<char*>(c.bytes.data()), static_cast<std::streamsize>(size));
  if (!in || in.gcount() != static_cast<std::streamsize>(size)) return Refused("读取加载程序文件出错：" + shown);
  c.origin = shown;
  return c;
}

std::filesystem::path LoaderFolder(const std::filesystem::path& chosen, const char* environment) {
  if (!chosen.empty()) return chosen;
  if (environment && *environment) return PathFromUtf8(environment);
  return {};
}

}  // namespace nrflash
