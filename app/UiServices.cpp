#include "app/UiServices.h"

#include <QFileDialog>
#include <QMessageBox>

namespace nrflash {

void MessageBoxNotifier::ShowMessage(std::string_view text, std::string_view caption) {
  const QString title = caption.empty() ? parent_->windowTitle() : QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
  const auto icon = caption.empty() ? QMessageBox::Warning : QMessageBox::Critical;
  // Shown, not waited for: a nested event loop here would run timers and
  // received bytes inside whatever called us, and hold up what must follow
  // (a failed link is stopped while its message is still on screen).
  auto* box = new QMessageBox(icon, title, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                              QMessageBox::Ok, parent_);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

QString DialogFileChooser::ChooseFile(const QString& folder) {
  return QFileDialog::getOpenFileName(parent_, QString(), folder,
                                      QStringLiteral("二、十六进制文件;(*.bin *.hex);;所有文件(*.*)"));
}

QString DialogFileChooser::ChooseSaveFile(const QString& suggested, const QString& filter) {
  return QFileDialog::getSaveFileName(parent_, QStringLiteral("保存"), suggested, filter);
}

QString DialogFileChooser::ChooseFolder(const QString& start) {
  return QFileDialog::getExistingDirectory(parent_, QStringLiteral("加载程序目录"), start);
}

}  // namespace nrflash
