// SPDX-License-Identifier: MIT
#include "core/LogLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace nrflash {
namespace {

// Checks how a log message becomes a stamped line: its text is cut to a byte limit, carries a
// colour and, when built from a pattern and parts, is rendered through a lookup. Fixed times
// replace the clock, so the expected stamps can be written out in full. Logger passes its entries
// to a sink that stores them, and the checks read them back afterwards. Text is tested on its own
// first, then through Logger and ShownLine, where stamp, translation and cut meet.
std::tm At(int h, int m, int s) {
  std::tm t{};
  t.tm_year = 126;
  t.tm_mday = 15;
  t.tm_hour = h;
  t.tm_min = m;
  t.tm_sec = s;
  return t;
}

struct Recorder : LogSink {
  std::vector<LogEntry> lines;
  void AppendLine(const LogEntry& e) override { lines.push_back(e); }
};

// Looks at structure alone, the lead byte and its continuation bytes, which is enough to notice a
// character cut in half.
bool IsValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The high bits of the lead byte give the length: 0xE6 >> 4 is 14, so 3 bytes. A continuation
    // byte such as 0xA0 matches no case and gives 0.
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // Must come before the inner loop, which reads up to s[i + n - 1]. A string that ends inside a
    // character fails here.
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

TEST(LogLine, StampThenMessage) {
  EXPECT_EQ(LogLineText(At(14, 5, 9), "-->连接已断开,串口关闭!"), " 14:05:09-->连接已断开,串口关闭!");
  EXPECT_EQ(LogLineText(At(0, 0, 0), ""), " 00:00:00");
}

TEST(LogLine, LongMessagesAreCutAt254BytesOnACharacterBoundary) {
  struct Case {
    std::string message;
    std::size_t kept;
  };
  std::string chinese;
  for (int i = 0; i < 100; ++i) chinese += "校";  // 3 bytes each
  const Case cases[] = {
      {std::string(300, 'x'), 254},
      {std::string(254, 'x'), 254},
      {chinese, 252},         // 84 whole characters; the 85th would end at 255
      {"a" + chinese, 253},   // 1 + 84 * 3
      {"ab" + chinese, 254},  // 2 + 84 * 3, exactly full
  };
  for (const Case& c : cases) {
    const std::string line = LogLineText(At(1, 2, 3), c.message);
    // Skips the stamp, one space and the eight characters of HH:MM:SS, because the limit counts
    // message bytes alone.
    const std::string_view message = std::string_view(line).substr(9);
    EXPECT_EQ(message.size(), c.kept);
    EXPECT_EQ(message, std::string_view(c.message).substr(0, c.kept));
    EXPECT_TRUE(IsValidUtf8(message));
  }
}

TEST(LogLine, EachLineCarriesTheColourItsCallerAskedFor) {
  Recorder sink;
  Logger log(sink, [] { return At(9, 30, 0); });
  log.Red("--> 停止升级!");
  // Follows a red line on purpose: without a colour argument the line is Normal again, so red does
  // not carry over.
  log.Line("--> 写目标芯片完成！");
  log.Line("-->", LogColour::Red);
  ASSERT_EQ(sink.lines.size(), 3u);
  EXPECT_EQ(sink.lines[0].Line(), " 09:30:00--> 停止升级!");
  EXPECT_EQ(sink.lines[0].colour, LogColour::Red);
  EXPECT_EQ(sink.lines[1].colour, LogColour::Normal);
  EXPECT_EQ(sink.lines[2].colour, LogColour::Red);
}

TEST(LogLine, ColoursAsColorrefAndRgb) {
  // A COLORREF keeps red in the lowest byte and blue in the third: 0x408000 is blue 0x40, green
  // 0x80, red 0, the same colour as Rgb{0, 128, 64}.
  EXPECT_EQ(ColourRefOf(LogColour::Normal), 0x408000u);
  EXPECT_EQ(ColourRefOf(LogColour::Red), 0x0000FFu);
  EXPECT_EQ(RgbOf(LogColour::Normal), (Rgb{0, 128, 64}));
  EXPECT_EQ(RgbOf(LogColour::Red), (Rgb{255, 0, 0}));
}

TEST(LogLine, FormatText) {
  EXPECT_EQ(FormatText("--> 程序文件装载成功，校验码为：%.8x ", 0xABCDEFu), "--> 程序文件装载成功，校验码为：00abcdef ");
  EXPECT_EQ(FormatText("--> 结束升级，耗时：%.3f秒", 1.5), "--> 结束升级，耗时：1.500秒");
  // FormatText returns long results whole; the 254-byte cut belongs to the log line.
  EXPECT_EQ(FormatText("%s", std::string(1000, 'y').c_str()).size(), 1000u);
}

// A message keeps its pattern and parts: without a lookup it reads as the
// filled-in Chinese; with one, the pattern and the marked parts are looked
// up, values (paths, numbers) never are.
TEST(LogText, PatternsAndPartsAreLookedUpNotTheFilledText) {
  // This Text becomes a part of the next one, so its pattern is looked up too, while the file name
  // is marked as a value and is not.
  const Text origin = Text::Format("内置 %1", {Text::Value("loader_series3.bin")});
  const Text line = Text::Format("--> 加载程序：%1", {origin});
  EXPECT_EQ(line.str(), "--> 加载程序：内置 loader_series3.bin");
  EXPECT_EQ(line.Render({}), line.str());

  std::vector<std::string> asked;
  const TextLookup english = [&](const std::string& source) {
    asked.push_back(source);
    if (source == "--> 加载程序：%1") return std::string("--> Loader: %1");
    if (source == "内置 %1") return std::string("built-in %1");
    return source;
  };
  EXPECT_EQ(line.Render(english), "--> Loader: built-in loader_series3.bin");
  // The outer pattern is asked for first, then the nested one. The file name and the filled-in
  // text never reach the lookup.
  EXPECT_EQ(asked, (std::vector<std::string>{"--> 加载程序：%1", "内置 %1"}));

  // A part that holds "%2" is not filled again; a pattern's other % stays.
  const Text odd = Text::Format("%1 - %2 (100%)", {Text::Value("a%2b"), Text::Value("c")});
  EXPECT_EQ(odd.str(), "a%2b - c (100%)");
  EXPECT_EQ(Text("无法写入文件 %1").str(), "无法写入文件 %1");  // no parts: as written

  // A counted text fills %n with its count, asks a counting lookup with it,
  // and falls back to a plain lookup; %n in a plain text stays.
  const Text polls = Text::Counted("共 %n 次轮询：%1", 1, {Text::Value("a.txt")});
  EXPECT_EQ(polls.str(), "共 1 次轮询：a.txt");
  // The second function receives the count and picks singular or plural. Its answer still holds
  // %n, which is filled in after the lookup.
  const TextLookup counting(
      [](const std::string& s) { return s; },
      [](const std::string& s, long long n) { return s == "共 %n 次轮询：%1" ? (n == 1 ? "%n poll: %1" : "%n polls: %1") : s; });
  EXPECT_EQ(polls.Render(counting), "1 poll: a.txt");
  EXPECT_EQ(Text::Counted("共 %n 次轮询：%1", 3, {Text::Value("a.txt")}).Render(counting), "3 polls: a.txt");
  // This lookup has no counting function and returns unknown texts unchanged, so the Chinese
  // pattern comes back and still gets its count.
  EXPECT_EQ(polls.Render(english), "共 1 次轮询：a.txt");
  EXPECT_EQ(Text::Format("%n %1", {Text::Value("x")}).str(), "%n x");
}

TEST(LogText, ShownLineKeepsTheStampAndCutsTheTranslation) {
  std::vector<LogEntry> lines;
  struct Sink : LogSink {
    std::vector<LogEntry>& out;
    explicit Sink(std::vector<LogEntry>& o) : out(o) {}
    void AppendLine(const LogEntry& e) override { out.push_back(e); }
  } sink(lines);
  Logger logger(sink, [] {
    std::tm t{};
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 7;
    return t;
  });
  logger.Line(Text::Format("--> 结束升级，耗时：%1秒", {Text::Value("0.412")}));
  logger.Red("--> 停止升级!");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].Line(), " 09:05:07--> 结束升级，耗时：0.412秒");
  EXPECT_EQ(ShownLine(lines[0], {}), lines[0].Line());
  const TextLookup english = [](const std::string& s) {
    if (s == "--> 结束升级，耗时：%1秒") return std::string("--> Upgrade finished, time: %1 s");
    // Longer than the limit only once translated, so the cut has to follow the lookup.
    if (s == "--> 停止升级!") return std::string(300, 'x');
    return s;
  };
  EXPECT_EQ(ShownLine(lines[0], english), " 09:05:07--> Upgrade finished, time: 0.412 s");
  // The nine stamp bytes come on top of kMaxLogMessageBytes.
  EXPECT_EQ(ShownLine(lines[1], english), " 09:05:07" + std::string(kMaxLogMessageBytes, 'x'));
  EXPECT_EQ(ShownLine(LogEntry{At(0, 0, 0), LogColour::Normal, "plain"}, english), " 00:00:00plain");
}

}  // namespace
}  // namespace nrflash
