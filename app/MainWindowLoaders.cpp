// SPDX-License-Identifier: MIT
// The main window's choice of loader programs: the built-in ones, or the
// files of a loader folder. The choice is kept in the settings; without one,
// NRFLASH_LOADER_DIR names the folder.
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <cstdlib>

#include "app/CVX81KX_UPGRADEDlg.h"
#include "core/Utf8Path.h"
#include "isp/LoaderSource.h"

namespace nrflash {

std::filesystem::path CVX81KX_UPGRADEDlg::LoaderDir() const {
  if (services_.settings->contains(QString::fromLatin1(kLoaderDirSetting)))
    return PathFromUtf8(services_.settings->value(QString::fromLatin1(kLoaderDirSetting)).toString().toStdString());
  return LoaderFolder({}, std::getenv(kLoaderDirEnv));
}

void CVX81KX_UPGRADEDlg::ChooseLoaderDir() {
  const std::filesystem::path current = LoaderDir();
  const QString start = current.empty() ? QDir::homePath() : QString::fromStdString(Utf8Of(current));
  const QString folder = services_.files->ChooseFolder(start);
  if (folder.isEmpty()) return;
  services_.settings->setValue(QString::fromLatin1(kLoaderDirSetting), folder);
  Log(Text::Format(NR_TRANSLATE_NOOP("nrflash", "--> 加载程序目录：%1"), {Text::Value(folder.toStdString())}));
}

void CVX81KX_UPGRADEDlg::UseBuiltInLoaders() {
  services_.settings->setValue(QString::fromLatin1(kLoaderDirSetting), QString());
  Log(NR_TRANSLATE_NOOP("nrflash", "--> 使用内置加载程序"));
}

// "加载程序": which loader programs the ISP operations write into the chip.
// The check marks and the folder shown are worked out when the menu opens.
void CVX81KX_UPGRADEDlg::BuildLoaderMenu() {
  QMenu* menu = menuBar()->addMenu(tr("加载程序"));
  builtInLoadersAction_ = menu->addAction(tr("内置加载程序"));
  builtInLoadersAction_->setCheckable(true);
  connect(builtInLoadersAction_, &QAction::triggered, this, &CVX81KX_UPGRADEDlg::UseBuiltInLoaders);
  loaderDirAction_ = menu->addAction(tr("加载程序目录..."));
  loaderDirAction_->setCheckable(true);
  connect(loaderDirAction_, &QAction::triggered, this, &CVX81KX_UPGRADEDlg::ChooseLoaderDir);
  connect(menu, &QMenu::aboutToShow, this, [this] {
    const std::filesystem::path dir = LoaderDir();
    builtInLoadersAction_->setChecked(dir.empty());
    loaderDirAction_->setChecked(!dir.empty());
    loaderDirAction_->setText(dir.empty() ? tr("加载程序目录...")
                                          : tr("加载程序目录：%1").arg(QString::fromStdString(Utf8Of(dir))));
  });
}

}  // namespace nrflash
