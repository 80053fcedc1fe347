// SPDX-License-Identifier: MIT
// Helpers for the log view's GUI tests: a shown control, the text and
// formats of its lines as the document holds them, a fixed clock, and
// recorders for the desktop's "open" and the clipboard.
#pragma once

#include <ctime>
#include <memory>

#include <QCursor>
#include <QGuiApplication>
#include <QList>
#include <QMimeData>
#include <QStringList>
#include <QTest>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include "core/DesktopOpener.h"
#include "controls/CRichEditCtrlEx.h"
#include "core/LogLine.h"
#include "tests/gui/HexEditTestSupport.h"

namespace nrflash::test {

// 14:05:09, the time of every line a FixedLogger writes.
inline std::tm FixedTime() {
  std::tm t{};
  t.tm_hour = 14;
  t.tm_min = 5;
  t.tm_sec = 9;
  return t;
}

struct FixedLogger : Logger {
  explicit FixedLogger(LogSink& sink) : Logger(sink, FixedTime) {}
};

// The control on its own window, in the given mode, focused.
struct ShownLog {
  std::unique_ptr<CRichEditCtrlEx> log = std::make_unique<CRichEditCtrlEx>();

  explicit ShownLog(CRichEditCtrlEx::Mode mode, bool readOnly = true, QSize size = {600, 200}) {
    log->SetMode(mode);
    log->setReadOnly(readOnly);
    log->resize(size);
  }
  bool Show() { return ShowActive(*log, log.get()); }
  CRichEditCtrlEx& operator*() { return *log; }
  CRichEditCtrlEx* operator->() { return log.get(); }
};

inline QTextBlock Line(const CRichEditCtrlEx& log, int n) { return log.document()->findBlockByNumber(n); }

// The character formats of line `n`, one per run of equal format.
inline QList<QTextCharFormat> LineFormats(const CRichEditCtrlEx& log, int n) {
  QList<QTextCharFormat> formats;
  const QTextBlock block = Line(log, n);
  for (auto it = block.begin(); !it.atEnd(); ++it) formats.append(it.fragment().charFormat());
  return formats;
}

// A point on the character at document position `position`.
inline QPoint CharacterPoint(const CRichEditCtrlEx& log, int position) {
  QTextCursor at(log.document());
  at.setPosition(position);
  const QRect left = log.cursorRect(at);
  at.setPosition(position + 1);
  const QRect right = log.cursorRect(at);
  return QPoint((left.x() + right.x()) / 2, left.center().y());
}

inline void Click(CRichEditCtrlEx& log, QPoint point, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QTest::mouseClick(log.viewport(), Qt::LeftButton, mods, point);
}

class RecordingOpener : public DesktopOpener {
 public:
  void Open(const std::string& target) override {
    opened.append(QString::fromStdString(target));
    const QCursor* cursor = QGuiApplication::overrideCursor();
    cursorsWhileOpening.append(cursor != nullptr ? cursor->shape() : Qt::BitmapCursor);
  }
  QStringList opened;
  QList<Qt::CursorShape> cursorsWhileOpening;
};

inline QMimeData* TextMime(const QString& text, const QString& html = {}) {
  auto* mime = new QMimeData;
  mime->setText(text);
  if (!html.isEmpty()) mime->setHtml(html);
  return mime;
}

}  // namespace nrflash::test
