// SPDX-License-Identifier: MIT
// Renders a terminal's screen, as `tmux capture-pane -e -p` prints it (text
// with SGR colour sequences), into a PNG, for the README's picture of
// `nrflash-cli station`. Usage: nrflash-termshot OUT.png < screen.txt
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTextStream>
#include <cstdio>

namespace {

// A stretch of one line's text drawn in a single colour and weight.
struct Run {
  QString text;
  QColor colour;
  bool bold = false;
};

const QColor kBackground(0x1e, 0x1e, 0x1e);
const QColor kText(0xd4, 0xd4, 0xd4);

// Codes without a case, such as 1 for bold, return the current colour, so Parse can pass every
// code through here.
QColor SgrColour(int code, QColor current) {
  switch (code) {
    case 0: case 39: return kText;
    case 31: return QColor(0xf1, 0x4c, 0x4c);
    case 32: return QColor(0x4e, 0xc9, 0x4e);
    case 33: return QColor(0xe5, 0xe5, 0x10);
    default: return current;
  }
}

// One line of text and SGR sequences as coloured runs; other sequences go.
QList<Run> Parse(const QString& line) {
  // The first group holds the parameters and the second the final letter; only the letter m
  // changes the style.
  static const QRegularExpression escape(QStringLiteral("\x1b\\[([0-9;?]*)([A-Za-z])"));
  QList<Run> runs;
  QColor colour = kText;
  bool bold = false;
  qsizetype at = 0;
  for (auto it = escape.globalMatch(line); it.hasNext();) {
    const auto m = it.next();
    // The text before a sequence keeps the style in force until then; back-to-back sequences add
    // no empty run.
    if (m.capturedStart() > at) runs.append(Run{line.mid(at, m.capturedStart() - at), colour, bold});
    at = m.capturedEnd();
    if (m.captured(2) != QLatin1String("m")) continue;
    const QStringList codes = m.captured(1).split(QLatin1Char(';'));
    for (const QString& c : codes) {
      // An empty parameter counts as 0, so a bare ESC[m resets both colour and weight. ESC[1;32m
      // applies 1, then 32: bold, then green.
      const int code = c.isEmpty() ? 0 : c.toInt();
      if (code == 0) bold = false;
      if (code == 1) bold = true;
      colour = SgrColour(code, colour);
    }
  }
  // An empty line yields no runs, yet main still gives it a row.
  if (at < line.size()) runs.append(Run{line.mid(at), colour, bold});
  return runs;
}

}  // namespace

int main(int argc, char** argv) {
  // Qt needs this object before any font is used, and it strips the options it recognises from
  // argc, so the count is checked afterwards.
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: nrflash-termshot OUT.png < screen.txt\n");
    return 64;
  }
  QTextStream in(stdin);
  in.setEncoding(QStringConverter::Utf8);
  // A final newline leaves an empty last element; the loop below drops such blank lines so they
  // add no height.
  QStringList lines = in.readAll().split(QLatin1Char('\n'));
  while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();

  QFont font(QStringLiteral("DejaVu Sans Mono"));
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(15);
  const QFontMetrics metrics(font);
  const int margin = 14;
  int width = 0;
  QList<QList<Run>> parsed;
  for (const QString& line : lines) {
    parsed.append(Parse(line));
    int w = 0;
    for (const Run& r : parsed.last()) w += metrics.horizontalAdvance(r.text);
    width = std::max(width, w);
  }
  QImage image(width + 2 * margin, static_cast<int>(parsed.size()) * metrics.height() + 2 * margin,
               QImage::Format_RGB32);
  image.fill(kBackground);
  QPainter p(&image);
  p.setRenderHint(QPainter::TextAntialiasing);
  // drawText takes the baseline, so adding the ascent puts the top of the first row at the margin.
  int y = margin + metrics.ascent();
  for (const QList<Run>& runs : parsed) {
    int x = margin;
    for (const Run& r : runs) {
      QFont f = font;
      f.setBold(r.bold);
      p.setFont(f);
      p.setPen(r.colour);
      p.drawText(x, y, r.text);
      x += QFontMetrics(f).horizontalAdvance(r.text);
    }
    y += metrics.height();
  }
  // Painting has to end before the image is saved.
  p.end();
  // Qt picks the file format from the name's suffix.
  if (!image.save(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "nrflash-termshot: cannot write %s\n", argv[1]);
    return 2;
  }
  return 0;
}
