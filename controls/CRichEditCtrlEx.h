// SPDX-License-Identifier: MIT
// CRichEditCtrlEx: the log window along the bottom of the main window, and a
// general text editor when left in edit mode.
//
// Every line goes at the end of the text, whatever the user's caret or
// selection (a selection stays as it was; a caret at the end moves along),
// as " HH:MM:SS" + message in its own explicit format: the line colour and a
// 9-point CJK font, neither bold, italic nor underlined. Links in a line
// (http, https, ftp, file:, www.) are underlined in the link colour; a left
// click on one hands it to the desktop's "open" and leaves the selection
// alone. The view follows the newest line through a queued request, so a
// burst of lines scrolls once. Appending is not undoable and there is no
// line limit: each line is one block of a QPlainTextEdit document, whose
// layout only touches the new block.
//
// ModeEdit: full edit menu, Ctrl+V pastes text only, typing allowed.
// ModeLog: copy / select all / clear menu, typed characters are dropped (the
// window also makes the control read-only).
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QPlainTextEdit>
#include <QString>

#include "controls/SystemDesktopOpener.h"
#include "controls/ClipboardAccess.h"
#include "core/LogLine.h"

class QMenu;

namespace nrflash {

class CRichEditCtrlEx : public QPlainTextEdit, public LogSink {
  Q_OBJECT

 public:
  enum Mode { ModeEdit = 1, ModeLog = 2 };
  // Asks the user for a font, starting from `current`; nullopt on cancel.
  using FontChooser = std::function<std::optional<QFont>(const QFont& current)>;

  explicit CRichEditCtrlEx(QWidget* parent = nullptr);
  ~CRichEditCtrlEx() override;

  Mode CurrentMode() const { return mode_; }
  void SetMode(Mode mode);

  // A line stamped by a Logger: " HH:MM:SS" and the message.
  // May be called from any thread; the line is added on the control's own.
  // With a text lookup, the message is shown in the lookup's language.
  void AppendLine(const LogEntry& entry) override;
  // Set before lines arrive; empty: lines as written.
  void SetTextLookup(TextLookup lookup) { lookup_ = std::move(lookup); }
  // Stamps the current local time in front of `text`.
  void AppendLine(const QString& text, const QColor& colour);

  static QColor ColourOf(LogColour colour);
  // The face of the log lines: 宋体 where installed, else an installed
  // Simplified Chinese font.
  static QString LogFontFamily();
  static constexpr qreal kLogPointSize = 9;

  // The context menu for the current mode and state, parented to the control
  // (the caller deletes it or lets it close itself).
  QMenu* BuildContextMenu();

  // The href of the link under `viewportPoint`, or empty.
  QString AnchorAt(const QPoint& viewportPoint) const;

  bool CanPaste() const;

  // Null selects the system clipboard / the desktop's opener / the system
  // font dialog. The control does not own what it is given.
  void SetClipboard(ClipboardAccess* clipboard);
  void SetDesktopOpener(DesktopOpener* opener);
  void SetFontChooser(FontChooser chooser);

 public slots:
  void Undo();
  void Cut();
  void Copy();
  void PastePlainText();
  void ClearLog();
  void SelectAllText();
  void ChooseDefaultFont();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void AppendText(const QString& line, const QColor& colour);
  void InsertAtEnd(const QString& line, const QColor& colour);
  void RequestScrollToNewest();
  void OpenLink(const QString& href);
  void ShowLinkCursor(bool overLink);
  ClipboardAccess& Clipboard() const;

  Mode mode_ = ModeEdit;
  bool scrollPending_ = false;
  bool linkPressed_ = false;
  bool linkCursorShown_ = false;
  QCursor cursorBeforeLink_;

  ClipboardAccess* clipboard_ = nullptr;
  std::unique_ptr<SystemClipboard> systemClipboard_;
  DesktopOpener* opener_ = nullptr;
  std::unique_ptr<SystemDesktopOpener> systemOpener_;
  FontChooser fontChooser_;
  TextLookup lookup_;
};

}  // namespace nrflash
