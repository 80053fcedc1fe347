// SPDX-License-Identifier: MIT
// Appending lines, modes, fonts and the control's collaborators. Menu,
// commands, keyboard and mouse are in CRichEditCtrlExInput.cpp.
#include "controls/CRichEditCtrlEx.h"

#include <QFontDatabase>
#include <QFontDialog>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>

#include "controls/LogViewLinks.h"

namespace nrflash {

namespace {

QTextCharFormat LineFormat(const QColor& colour) {
  QTextCharFormat format;
  format.setFontFamilies(QStringList{CRichEditCtrlEx::LogFontFamily()});
  format.setFontPointSize(CRichEditCtrlEx::kLogPointSize);
  format.setFontWeight(QFont::Normal);
  format.setFontItalic(false);
  format.setFontUnderline(false);
  format.setFontStrikeOut(false);
  format.setForeground(colour);
  return format;
}

}  // namespace

CRichEditCtrlEx::CRichEditCtrlEx(QWidget* parent)
    : QPlainTextEdit(parent),
      systemClipboard_(std::make_unique<SystemClipboard>()),
      systemOpener_(std::make_unique<SystemDesktopOpener>()) {
  // The log keeps its vertical scroll bar even while everything fits.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  SetFontChooser(nullptr);
}

CRichEditCtrlEx::~CRichEditCtrlEx() = default;

void CRichEditCtrlEx::SetMode(Mode mode) {
  mode_ = mode;
  // The log has nothing to undo; keeping no history also keeps a long log
  // from holding every line twice.
  document()->setUndoRedoEnabled(mode != ModeLog);
}

QColor CRichEditCtrlEx::ColourOf(LogColour colour) {
  const Rgb rgb = RgbOf(colour);
  return QColor(rgb.r, rgb.g, rgb.b);
}

QString CRichEditCtrlEx::LogFontFamily() {
  static const QString family = [] {
    static const char* const kPreferred[] = {"宋体",   "SimSun", "NSimSun", "WenQuanYi Micro Hei", "Noto Sans CJK SC",
                                             "Noto Serif CJK SC", "AR PL UMing CN", "Droid Sans Fallback"};
    for (const char* name : kPreferred) {
      const QString candidate = QString::fromUtf8(name);
      if (QFontDatabase::hasFamily(candidate)) return candidate;
    }
    const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    return chinese.isEmpty() ? QStringLiteral("宋体") : chinese.first();
  }();
  return family;
}

void CRichEditCtrlEx::AppendLine(const LogEntry& entry) {
  AppendText(QString::fromStdString(ShownLine(entry, lookup_)), ColourOf(entry.colour));
}

void CRichEditCtrlEx::AppendLine(const QString& text, const QColor& colour) {
  // LogLineText with no message is the stamp alone; the text is not cut.
  AppendText(QString::fromStdString(LogLineText(Logger::SystemLocalTime(), {})) + text, colour);
}

void CRichEditCtrlEx::AppendText(const QString& line, const QColor& colour) {
  if (QThread::currentThread() != thread()) {
    // A worker thread's line joins the others in the order it was logged.
    QMetaObject::invokeMethod(
        this, [this, line, colour] { InsertAtEnd(line, colour); }, Qt::QueuedConnection);
    return;
  }
  InsertAtEnd(line, colour);
}

void CRichEditCtrlEx::InsertAtEnd(const QString& line, const QColor& colour) {
  QTextDocument* doc = document();
  // Plain numbers: a QTextCursor would move along with the insertion.
  const bool userSelected = textCursor().hasSelection();
  const int userAnchor = textCursor().anchor();
  const int userPosition = textCursor().position();

  // An appended line cannot be undone; in edit mode this also ends the undo
  // history of what was typed before it, as the text under it has moved on.
  const bool undo = doc->isUndoRedoEnabled();
  if (undo) doc->setUndoRedoEnabled(false);

  const QTextCharFormat format = LineFormat(colour);
  QTextCursor cursor(doc);
  cursor.movePosition(QTextCursor::End);
  cursor.beginEditBlock();
  qsizetype from = 0;
  for (const LinkSpan& link : FindLinks(line)) {
    if (link.start > from) cursor.insertText(line.mid(from, link.start - from), format);
    const QString href = line.mid(link.start, link.length);
    QTextCharFormat linkFormat = format;
    linkFormat.setAnchor(true);
    linkFormat.setAnchorHref(href);
    linkFormat.setFontUnderline(true);
    linkFormat.setForeground(palette().color(QPalette::Link));
    cursor.insertText(href, linkFormat);
    from = link.start + link.length;
  }
  cursor.insertText(line.mid(from) + u'\n', format);
  cursor.endEditBlock();

  if (undo) doc->setUndoRedoEnabled(true);

  // A selection reaching the old end would have grown over the new line.
  if (userSelected && (textCursor().anchor() != userAnchor || textCursor().position() != userPosition)) {
    QTextCursor restored(doc);
    restored.setPosition(userAnchor);
    restored.setPosition(userPosition, QTextCursor::KeepAnchor);
    setTextCursor(restored);
  }
  RequestScrollToNewest();
}

void CRichEditCtrlEx::RequestScrollToNewest() {
  if (scrollPending_) return;
  scrollPending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        scrollPending_ = false;
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(bar->maximum());
      },
      Qt::QueuedConnection);
}

void CRichEditCtrlEx::ChooseDefaultFont() {
  const std::optional<QFont> chosen = fontChooser_(document()->defaultFont());
  // The widget's font is the document's default; appended lines carry their
  // own face and size and keep them.
  if (chosen) setFont(*chosen);
}

void CRichEditCtrlEx::SetClipboard(ClipboardAccess* clipboard) { clipboard_ = clipboard; }

ClipboardAccess& CRichEditCtrlEx::Clipboard() const {
  return clipboard_ != nullptr ? *clipboard_ : *systemClipboard_;
}

void CRichEditCtrlEx::SetDesktopOpener(DesktopOpener* opener) { opener_ = opener; }

void CRichEditCtrlEx::SetFontChooser(FontChooser chooser) {
  if (chooser) {
    fontChooser_ = std::move(chooser);
  } else {
    fontChooser_ = [this](const QFont& current) -> std::optional<QFont> {
      bool ok = false;
      const QFont font = QFontDialog::getFont(&ok, current, this);
      if (!ok) return std::nullopt;
      return font;
    };
  }
}

}  // namespace nrflash
