// SPDX-License-Identifier: MIT
// The catalogue tables nrflash-cli speaks English from, made from the .ts
// files without Qt, against Qt's translator on the .qm lrelease makes from
// the same files: every message of the file, asked with no count and with
// several, gets the same answer. Then the English lookup the terminal uses
// against the one the window uses, through Text.
#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QTranslator>
#include <QXmlStreamReader>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "app/Language.h"
#include "core/Catalogue.h"
#include "core/EnglishCatalogue.h"
#include "core/Text.h"

namespace nrflash {

// Both tables must hold the same texts: TextsDecodedAsWritten runs one list of cases over the two.
std::span<const CatalogueEntry> TrickyCatalogueEntries();
std::span<const CatalogueEntry> TrickyCrlfCatalogueEntries();

namespace {

// The key of one message. The comment is read but takes no part in the lookups, which ask by
// context and source; numerus decides whether EnglishLookup renders with a count.
struct Message {
  std::string context, source, comment;
  bool numerus = false;
};

// An element's text as Qt's .ts reader takes it, Linguist's <byte value=""/> included.
QString ReadText(QXmlStreamReader& xml) {
  // Expects the reader on the element's start tag and leaves it on the matching end tag, so the
  // caller's loop can simply read on.
  QString text;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isCharacters()) {
      text += xml.text();
    } else if (xml.isStartElement() && xml.name() == QLatin1String("byte")) {
      QString value = xml.attributes().value(QStringLiteral("value")).toString();
      // An x prefix marks hexadecimal: "x1b" and "27" both give the escape character.
      const bool hex = value.startsWith(QLatin1Char('x'));
      const uint code = (hex ? value.mid(1) : value).toUInt(nullptr, hex ? 16 : 10);
      // Going through UCS-4 turns a code above FFFF into a surrogate pair.
      text += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
      // Consumes the closing tag of the byte element; otherwise the loop would take it for the end
      // of the outer element and cut the text short.
      xml.skipCurrentElement();
    } else if (xml.isEndElement()) {
      break;
    }
  }
  return text;
}

// Every message of a .ts, obsolete and unfinished ones too.
std::vector<Message> ReadMessages(const QString& path) {
  std::vector<Message> messages;
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  QXmlStreamReader xml(&file);
  // A context's name comes before its messages, so it holds for each of them until the next name
  // is read.
  std::string context;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    if (xml.name() == QLatin1String("name")) {
      context = ReadText(xml).toStdString();
    } else if (xml.name() == QLatin1String("message")) {
      // The entry is added at the start tag, and the source and comment that follow fill in the
      // last one.
      messages.push_back({context, {}, {}, xml.attributes().value(QStringLiteral("numerus")) == QLatin1String("yes")});
    } else if (xml.name() == QLatin1String("source")) {
      messages.back().source = ReadText(xml).toStdString();
    } else if (xml.name() == QLatin1String("comment")) {
      messages.back().comment = ReadText(xml).toStdString();
    }
  }
  // Malformed XML also ends the loop, so without this check a half-read file would pass for a
  // short one.
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return messages;
}

// Qt returns an empty string when it finds nothing; that becomes nullopt to match the table's way
// of saying so. No disambiguation is passed, so messages differing only in that get the same
// answer.
std::optional<std::string> QtAnswer(const QTranslator& qt, const Message& m, int count) {
  const QString found = qt.translate(m.context.c_str(), m.source.c_str(), nullptr, count);
  if (found.isEmpty()) return std::nullopt;
  return found.toStdString();
}

// Qt's translate() takes -1 for "no count" while the table takes an empty optional; this maps one
// to the other.
std::optional<std::string> TableAnswer(const Catalogue& table, const Message& m, int count) {
  const auto found = table.Find(m.context, m.source, count < 0 ? std::nullopt : std::optional<long long>(count));
  if (!found) return std::nullopt;
  return std::string(*found);
}

// One .ts file with its two compiled forms, the .qm for Qt and the generated entries. The minimum
// number of messages catches a reader that silently finds too few.
struct Case {
  const char* name;
  const char* ts;
  const char* qm;
  std::span<const CatalogueEntry> (*entries)();
  std::size_t messages;  // at least
};

// GoogleTest finds this by argument-dependent lookup; otherwise it would print the struct as raw
// bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class CatalogueTable : public testing::TestWithParam<Case> {};

TEST_P(CatalogueTable, EveryMessageAsQtsTranslatorGivesIt) {
  const Case& c = GetParam();
  QTranslator qt;
  // Fatal, because an unloaded translator answers nothing and each message would then be reported
  // as a difference.
  ASSERT_TRUE(qt.load(QString::fromUtf8(c.qm))) << c.qm;
  const Catalogue table(c.entries());
  const std::vector<Message> messages = ReadMessages(QString::fromUtf8(c.ts));
  ASSERT_GE(messages.size(), c.messages);
  int translated = 0;
  // The counts cover zero, one and several, and also 11 and 21, where a plural rule going by the
  // last digit would wrongly pick the singular.
  for (const Message& m : messages) {
    // -1: asked without a count.
    for (int count : {-1, 0, 1, 2, 3, 11, 21, 100, 1000000}) {
      const auto qtAnswer = QtAnswer(qt, m, count);
      EXPECT_EQ(TableAnswer(table, m, count), qtAnswer)
          << "context " << m.context << ", source \"" << m.source << "\", count " << count;
      // Two sides that both find nothing also agree, so real answers are counted and at least one
      // is required.
      if (qtAnswer) ++translated;
    }
  }
  EXPECT_GT(translated, 0);
}

// The prefix names the suite Files/CatalogueTable, apart from the plain CatalogueTable test below.
INSTANTIATE_TEST_SUITE_P(
    Files, CatalogueTable,
    testing::Values(Case{"English", NRFLASH_SOURCE_DIR "/translations/nrflash_en.ts", ":/i18n/nrflash_en.qm",
                         &EnglishCatalogueEntries, 200},
                    Case{"Tricky", NRFLASH_TRICKY_TS, NRFLASH_TRICKY_QM, &TrickyCatalogueEntries, 20},
                    Case{"TrickyCrlf", NRFLASH_TRICKY_CRLF_TS, NRFLASH_TRICKY_CRLF_QM, &TrickyCrlfCatalogueEntries, 20}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// What the table holds, said outright, so that a fault shared with the
// reading above cannot hide.
TEST(CatalogueTable, TextsDecodedAsWritten) {
  for (auto entries : {&TrickyCatalogueEntries, &TrickyCrlfCatalogueEntries}) {
    const Catalogue table(entries());
    const struct {
      const char* context;
      const char* source;
      // Empty asks without a count, which is not the same as a count of 0: "%n 个文件" gives "%n
      // file" without one and "%n files" for 0.
      std::optional<long long> count;
      // nullopt expects no translation at all. The table leaves %n in place, since numbers are put
      // in only when a Text is rendered.
      std::optional<std::string_view> expected;
    } cases[] = {
        {"nrflash", "引号 \"a\" & 'b' <c> d>e", {}, "Quotes \"a\" & 'b' <c> d>e"},
        {"nrflash", "数字 中文 😀", {}, "Numbers 中文 😀 éé"},
        {"nrflash", "两行\n文字", {}, "Two\nlines"},
        {"nrflash", "控制\x1b[31m字符\t回车\r", {}, "Control\x1b[31m chars\ttab\u3000CR\r"},
        {"nrflash", "原样 <b> & ", {}, "As is <b> & and more"},
        {"nrflash", "未完成", {}, "Unfinished but given"},
        {"nrflash", "未翻译", {}, std::nullopt},
        {"nrflash", "未翻译2", {}, std::nullopt},
        {"nrflash", "废弃", {}, std::nullopt},
        {"nrflash", "消失", {}, std::nullopt},
        {"nrflash", "歧义", {}, "Ambiguous"},
        {"nrflash::Other", "歧义", {}, "Ambiguous elsewhere"},
        // A disambiguation no other message needs is dropped; of several,
        // the first one's is.
        {"nrflash", "只有歧义", {}, "Only with a disambiguation"},
        {"nrflash", "两种歧义", {}, "Two, A"},
        {"nrflash", "废弃的无歧义", {}, std::nullopt},
        {"nrflash", "%n 空的歧义", 2, std::nullopt},
        {"nrflash", "空", {}, std::nullopt},
        {"nrflash", "%n 个文件", 1, "%n file"},
        {"nrflash", "%n 个文件", 0, "%n files"},
        {"nrflash", "%n 个文件", 2, "%n files"},
        {"nrflash", "%n 个文件", {}, "%n file"},
        {"nrflash", "%n 个三种", 5, "%n two"},
        {"nrflash", "%n 个未完成", 2, std::nullopt},
        // A message with an empty form gives nothing, whatever the count.
        {"nrflash", "%n 个未完成单数", 1, std::nullopt},
        {"nrflash", "%n 个只一种", 1, std::nullopt},
        {"nrflash", "空白  保留 ", {}, "  spaces kept  "},
        {"nrflash", "分号;方括号[x]反斜杠\\n", {}, "semicolon;bracket[x]backslash\\n ${VAR} \"quoted\" \\x41 */ ?\?="},
        {"nrflash", "单引号属性", {}, "single-quoted attribute"},
        {"nrflash", "commented out", {}, std::nullopt},
    };
    for (const auto& k : cases) {
      EXPECT_EQ(table.Find(k.context, k.source, k.count), k.expected) << k.context << " / " << k.source;
    }
  }
}

// The terminal's English (the table) reads as the window's (Qt's
// translator), texts with counts included.
TEST(EnglishLookup, RendersAsTheWindowsLookup) {
  Translations window;
  ASSERT_TRUE(window.Load(Language::English));
  const TextLookup qtLookup = window.Lookup();
  const TextLookup tableLookup = EnglishLookup();
  int compared = 0;
  for (const Message& m : ReadMessages(QStringLiteral(NRFLASH_SOURCE_DIR "/translations/nrflash_en.ts"))) {
    // Text looks up in this one context, so messages of others cannot be compared through it.
    if (m.context != kTextContext) continue;
    if (m.numerus) {
      for (long long n : {0, 1, 2, 7}) {
        // Three values are given to each message, whatever its placeholders; both lookups get the
        // same Text, so any difference comes from the translation.
        const Text t = Text::Counted(m.source.c_str(), n, {Text::Value("A"), Text::Value("B"), Text::Value("C")});
        EXPECT_EQ(t.Render(tableLookup), t.Render(qtLookup)) << m.source << " / " << n;
      }
    } else {
      const Text t = Text::Format(m.source.c_str(), {Text::Value("A"), Text::Value("B"), Text::Value("C")});
      EXPECT_EQ(t.Render(tableLookup), t.Render(qtLookup)) << m.source;
    }
    ++compared;
  }
  // Guards against a filter that skips nearly everything and leaves the loop with nothing to
  // prove.
  EXPECT_GT(compared, 100);

  // The loop above shows only that both lookups agree; these fixed strings show that the English
  // is right, with "poll" for 1 and "polls" for 0 and 2.
  const struct {
    long long count;
    const char* shown;
  } polls[] = {{0, "--> Replay finished, 0 polls"}, {1, "--> Replay finished, 1 poll"}, {2, "--> Replay finished, 2 polls"}};
  for (const auto& p : polls) {
    EXPECT_EQ(Text::Counted("--> 回放结束，共 %n 次轮询", p.count).Render(tableLookup), p.shown);
  }
  // A text the catalogue lacks is shown as its source.
  EXPECT_EQ(Text("未知的文字").Render(tableLookup), "未知的文字");
}

}  // namespace
}  // namespace nrflash
