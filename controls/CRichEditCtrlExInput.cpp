// SPDX-License-Identifier: MIT
// The control's context menu and commands, the keys it takes over, and
// clicks on links.
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextLayout>

#include "controls/CRichEditCtrlEx.h"

namespace nrflash {

// --- context menu and commands --------------------------------------------------------

QMenu* CRichEditCtrlEx::BuildContextMenu() {
  // The menu is a child of the control, so if nothing closes or deletes it first, it goes when the
  // control does.
  auto* menu = new QMenu(this);
  const bool selected = textCursor().hasSelection();
  // Labels arrive marked with QT_TR_NOOP, which only tags them for the translation tools. The
  // lookup is the tr() here, so a menu opened after a language change shows the new language.
  auto add = [&](const char* text, void (CRichEditCtrlEx::*command)(), bool enabled) {
    QAction* action = menu->addAction(tr(text), this, command);
    action->setEnabled(enabled);
  };
  if (mode_ == ModeEdit) {
    add(QT_TR_NOOP("撤销(&U)"), &CRichEditCtrlEx::Undo, document()->isUndoAvailable());
    menu->addSeparator();
    add(QT_TR_NOOP("剪切(&X)"), &CRichEditCtrlEx::Cut, selected);
    add(QT_TR_NOOP("复制(&C)"), &CRichEditCtrlEx::Copy, selected);
    add(QT_TR_NOOP("粘贴(&P)"), &CRichEditCtrlEx::PastePlainText, CanPaste());
    menu->addSeparator();
    add(QT_TR_NOOP("全部选择(&A)"), &CRichEditCtrlEx::SelectAllText, true);
    menu->addSeparator();
    add(QT_TR_NOOP("字体选择(&F)"), &CRichEditCtrlEx::ChooseDefaultFont, true);
  } else {
    add(QT_TR_NOOP("复制(&C)"), &CRichEditCtrlEx::Copy, selected);
    add(QT_TR_NOOP("全部选择(&A)"), &CRichEditCtrlEx::SelectAllText, true);
    menu->addSeparator();
    add(QT_TR_NOOP("清屏(&T)"), &CRichEditCtrlEx::ClearLog, true);
  }
  return menu;
}

void CRichEditCtrlEx::contextMenuEvent(QContextMenuEvent* event) {
  setFocus(Qt::PopupFocusReason);
  QMenu* menu = BuildContextMenu();
  // popup() returns at once, so the menu has to outlive this function and delete itself on
  // closing. Otherwise each right click would leave one more child on the control.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
  event->accept();
}

bool CRichEditCtrlEx::CanPaste() const {
  // PastePlainText inserts through a QTextCursor, which edits the document even when the widget is
  // read-only, so the test has to be made here.
  if (isReadOnly()) return false;
  const QMimeData* mime = Clipboard().MimeData();
  return mime != nullptr && mime->hasText();
}

void CRichEditCtrlEx::Undo() { undo(); }

void CRichEditCtrlEx::Cut() {
  // Removing text through the cursor bypasses the widget's read-only flag, hence the explicit
  // check.
  if (isReadOnly() || !textCursor().hasSelection()) return;
  // Copy reads the selection, so it has to run before the removal below.
  Copy();
  QTextCursor cursor = textCursor();
  cursor.removeSelectedText();
  setTextCursor(cursor);
}

void CRichEditCtrlEx::Copy() {
  const QTextCursor cursor = textCursor();
  // Leaving before the clipboard is touched keeps its present contents when nothing is selected.
  if (!cursor.hasSelection()) return;
  const QTextDocumentFragment fragment = cursor.selection();
  auto* mime = new QMimeData;
  mime->setText(fragment.toPlainText());
  mime->setHtml(fragment.toHtml());
  // The clipboard takes ownership of the data, so it must not be used or deleted after this call.
  Clipboard().SetMimeData(mime);
}

void CRichEditCtrlEx::PastePlainText() {
  // CanPaste also establishes that the clipboard data is not null, which the insertion below
  // relies on.
  if (!CanPaste()) return;
  // The text alone, in the format at the caret: nothing of the source's look.
  QTextCursor cursor = textCursor();
  // Inserting at a cursor with a selection replaces the selected text.
  cursor.insertText(Clipboard().MimeData()->text());
  setTextCursor(cursor);
  ensureCursorVisible();
}

void CRichEditCtrlEx::ClearLog() { clear(); }

void CRichEditCtrlEx::SelectAllText() { selectAll(); }

// --- keyboard -----------------------------------------------------------------------

void CRichEditCtrlEx::keyPressEvent(QKeyEvent* event) {
  // Copy, cut and paste go through the control's clipboard.
  if (event->matches(QKeySequence::Copy)) {
    Copy();
  } else if (event->matches(QKeySequence::Cut)) {
    Cut();
  } else if (event->matches(QKeySequence::Paste)) {
    // In log mode the shortcut still counts as handled: it falls through to accept() below and
    // pastes nothing.
    if (mode_ != ModeLog) PastePlainText();
  } else if (event->matches(QKeySequence::SelectAll)) {
    selectAll();
  } else if (mode_ == ModeLog && !event->text().isEmpty() &&
             (event->text().front().isPrint() || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
              event->key() == Qt::Key_Backspace)) {
    // The log takes no typing; navigation keys still move the caret.
  } else {
    // The base class decides whether to accept these keys; the return keeps accept() below from
    // overriding its choice.
    QPlainTextEdit::keyPressEvent(event);
    return;
  }
  // Dropped keys are accepted too, so that they do not travel on to the parent window.
  event->accept();
}

// Text composed by an input method, such as Chinese, arrives here and not as key presses, so the
// filter in keyPressEvent cannot stop it. Log mode needs this second check.
void CRichEditCtrlEx::inputMethodEvent(QInputMethodEvent* event) {
  if (mode_ == ModeLog) {
    event->accept();
    return;
  }
  QPlainTextEdit::inputMethodEvent(event);
}

// --- links --------------------------------------------------------------------------

QString CRichEditCtrlEx::AnchorAt(const QPoint& viewportPoint) const {
  // cursorForPosition gives the nearest text position even for a point in empty space, so the
  // block is only a candidate until the line test below.
  const QTextBlock block = cursorForPosition(viewportPoint).block();
  const QTextLayout* layout = block.isValid() ? block.layout() : nullptr;
  if (layout == nullptr) return {};
  // Block geometry is in content coordinates. Adding contentOffset() turns it into viewport
  // coordinates, and subtracting its top left makes the point relative to the block's own layout.
  const QPointF local = QPointF(viewportPoint) - blockBoundingGeometry(block).translated(contentOffset()).topLeft();
  for (int i = 0; i < layout->lineCount(); ++i) {
    const QTextLine line = layout->lineAt(i);
    // The natural rectangle covers just the text of the line, so the blank area to the right of a
    // link does not count as the link.
    if (!line.naturalTextRect().contains(local)) continue;
    // CursorOnCharacter picks the character under the point; the nearest gap between characters
    // would put the right half of a link's last letter outside it. The layout counts from the
    // block's start and fragments from the document's, hence the added block position.
    const int at = block.position() + line.xToCursor(local.x(), QTextLine::CursorOnCharacter);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      // The end is exclusive: a fragment at 10 with length 5 covers 10 to 14, and 15 belongs to
      // the next one.
      if (at >= fragment.position() && at < fragment.position() + fragment.length()) {
        const QTextCharFormat format = fragment.charFormat();
        return format.isAnchor() ? format.anchorHref() : QString();
      }
    }
  }
  return {};
}

void CRichEditCtrlEx::OpenLink(const QString& href) {
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  // Override cursors form a stack, so the one set above needs exactly one restore. The destructor
  // does it on every way out, an exception from Open included.
  struct RestoreCursor {
    ~RestoreCursor() { QGuiApplication::restoreOverrideCursor(); }
  } restore;
  (opener_ != nullptr ? *opener_ : *systemOpener_).Open(href.toStdString());
}

void CRichEditCtrlEx::ShowLinkCursor(bool overLink) {
  // Moves over the same link arrive repeatedly. Without this return the second one would save the
  // pointing hand as the cursor to go back to.
  if (overLink == linkCursorShown_) return;
  linkCursorShown_ = overLink;
  if (overLink) {
    cursorBeforeLink_ = viewport()->cursor();
    viewport()->setCursor(Qt::PointingHandCursor);
  } else {
    viewport()->setCursor(cursorBeforeLink_);
  }
}

void CRichEditCtrlEx::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const QString href = AnchorAt(event->position().toPoint());
    if (!href.isEmpty()) {
      // The press is the link's: the caret and selection stay where they are.
      linkPressed_ = true;
      OpenLink(href);
      event->accept();
      return;
    }
  }
  QPlainTextEdit::mousePressEvent(event);
}

void CRichEditCtrlEx::mouseMoveEvent(QMouseEvent* event) {
  ShowLinkCursor(!AnchorAt(event->position().toPoint()).isEmpty());
  QPlainTextEdit::mouseMoveEvent(event);
}

void CRichEditCtrlEx::mouseReleaseEvent(QMouseEvent* event) {
  // The base class never saw the press on the link, so the matching release is kept from it as
  // well.
  if (linkPressed_ && event->button() == Qt::LeftButton) {
    linkPressed_ = false;
    event->accept();
    return;
  }
  QPlainTextEdit::mouseReleaseEvent(event);
}

}  // namespace nrflash
