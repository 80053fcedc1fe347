#include "app/UiServices.h"

#include <QFileDialog>
#include <QMessageBox>

namespace nrflash {

void MessageBoxNotifier::ShowMessage(std::string_view text, std::string_view caption) {
  const QString title = caption.empty() ? parent_->windowTitle() : QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
  const auto icon = caption.empty() ? QMessageBox::Warning : QMessageBox::Critical;
  QMessageBox box(icon, title, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QMessageBox::Ok, parent_);
  box.exec();
}

QString DialogFileChooser::ChooseFile(const QString& folder) {
  return QFileDialog::getOpenFileName(parent_, QString(), folder,
                                      QStringLiteral("二、十六进制文件;(*.bin *.hex);;所有文件(*.*)"));
}

QString DialogFileChooser::ChooseFolder(const QString& start) {
  return QFileDialog::getExistingDirectory(parent_, QStringLiteral("加载程序目录"), start);
}

}  // namespace nrflash
