// SPDX-License-Identifier: MIT
#include "app/UiServices.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace nrflash {

void MessageBoxNotifier::ShowMessage(const Text& text, const Text& caption) {
  const QString title = caption.empty() ? parent_->windowTitle() : QString::fromStdString(caption.Render(lookup_));
  const auto icon = caption.empty() ? QMessageBox::Warning : QMessageBox::Critical;
  // Shown, not waited for: a nested event loop here would run timers and
  // received bytes inside whatever called us, and hold up what must follow
  // (a failed link is stopped while its message is still on screen).
  auto* box = new QMessageBox(icon, title, QString::fromStdString(text.Render(lookup_)), QMessageBox::Ok, parent_);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

QString DialogFileChooser::ChooseFile(const QString& folder) {
  return QFileDialog::getOpenFileName(parent_, QString(), folder,
                                      QCoreApplication::translate("nrflash::DialogFileChooser", "二、十六进制文件;(*.bin *.hex *.ihx *.ihex);;所有文件(*)"));
}

QString DialogFileChooser::ChooseSaveFile(const QString& suggested, const QString& filter) {
  return QFileDialog::getSaveFileName(parent_, QCoreApplication::translate("nrflash::DialogFileChooser", "保存"), suggested, filter);
}

QString DialogFileChooser::ChooseFolder(const QString& start) {
  return QFileDialog::getExistingDirectory(parent_, QCoreApplication::translate("nrflash::DialogFileChooser", "加载程序目录"), start);
}

}  // namespace nrflash
