// SPDX-License-Identifier: MIT
// The main window's file handling: browse, drop, load and the labels that
// show the loaded image.
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>

#include "app/CVX81KX_UPGRADEDlg.h"
#include "app/Language.h"
#include "core/Utf8Path.h"
#include "image/ImageFormat.h"
#include "image/ImageMath.h"

namespace nrflash {
namespace {

// A path the user chose or typed, as every path of the tool is taken: UTF-8.
std::filesystem::path FsPath(const QString& path) { return PathFromUtf8(path.toStdString()); }

// Only a file named as firmware is taken from a drop (any file dropped by
// mistake would otherwise be loaded as a raw image).
bool NamedAsFirmware(const QString& path) { return ImageFormatByName(FsPath(path)) != NamedFormat::Unknown; }

}  // namespace

void CVX81KX_UPGRADEDlg::Browse() {
  const QString folder =
      state_.BrowseFolder.empty() ? QDir::homePath() : QString::fromStdString(state_.BrowseFolder);
  const QString path = services_.files->ChooseFile(folder);
  if (path.isEmpty()) return;
  OpenFile(path);
}

bool CVX81KX_UPGRADEDlg::OpenFile(const QString& path) {
  const QString full = QFileInfo(path).absoluteFilePath();
  if (!LoadFile(full)) return false;
  workbench_.SetProgrammerFileTag(ProgrammerFileTag(FsPath(full).filename().u16string()));
  return true;
}

void CVX81KX_UPGRADEDlg::DropFiles(const QStringList& paths) {
  for (const QString& path : paths) {
    if (!NamedAsFirmware(path)) {
      services_.notifier->ShowMessage(NR_TRANSLATE_NOOP("nrflash", "请拖拽HEX/BIN 文件！"));
      continue;
    }
    state_.BrowseFolder = path.toStdString();
    LoadFile(path);
  }
}

void CVX81KX_UPGRADEDlg::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CVX81KX_UPGRADEDlg::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  event->acceptProposedAction();
  DropFiles(paths);
}

// A file becomes the selected one only once it has loaded: after a failed
// load the field, the image, its lengths and its checksum all still belong
// to the file loaded before.
bool CVX81KX_UPGRADEDlg::LoadFile(const QString& path) {
  workbench_.SetModel(state_.SelectedChipCode);
  const LoadResult result = workbench_.LoadFile(FsPath(path), state_.mode);
  if (!ApplyLoad(result, path)) return false;
  state_.FilePath = path.toStdString();
  state_.FileIsHex = result.format == ImageFormat::IntelHex;
  fileEdit_->setText(path);
  return true;
}

bool CVX81KX_UPGRADEDlg::ReloadSelectedFile() {
  // The name and the content decide again: the file may have been rebuilt.
  workbench_.SetModel(state_.SelectedChipCode);
  const LoadResult result = workbench_.Reload(state_.mode);
  if (result.Loaded()) state_.FileIsHex = result.format == ImageFormat::IntelHex;
  return ApplyLoad(result, QString::fromStdString(state_.FilePath));
}

void CVX81KX_UPGRADEDlg::LoadImageFile() { ReloadSelectedFile(); }

// Takes a load's result into the state and the display. False when there
// is no image to work with.
bool CVX81KX_UPGRADEDlg::ApplyLoad(const LoadResult& result, const QString& path) {
  state_.FlashCapacity = result.FlashCapacity;
  switch (result.outcome) {
    case LoadOutcome::Loaded: {
      const FirmwareImage& image = *result.image;
      state_.ImageChecksum = image.ImageChecksum;
      state_.DownloadLength = image.DownloadLength;
      state_.BlockCount = image.BlockCount;
      writePage_->SetImage(image.bytes);
      if (!result.logMessage.empty()) Log(result.logMessage, result.logColour);
      checksumLabel_->setText(Shown(ChecksumLabelText(image.ImageChecksum), services_.textLookup));
      FitChecksumLabel();
      sizeLabel_->setText(Shown(SizeLabelText(image.DownloadLength), services_.textLookup));
      return true;
    }
    case LoadOutcome::TooBig:
      services_.notifier->ShowMessage(result.message);
      Log(result.logMessage, result.logColour);
      state_.FilePath = kNoFileSelected;
      workbench_.ClearFile();
      fileEdit_->setText(Shown(kNoFileSelected, services_.textLookup));
      ShowBlankImage();
      return false;
    case LoadOutcome::CannotOpen:
      // Which file and why, under the message: "No such file or directory",
      // "Permission denied", "Is a directory".
      services_.notifier->ShowMessage(Text::Format(
          "%1\n%2: %3", {result.message, Text::Value(path.toStdString()), Text::Value(result.reason)}));
      return false;
    case LoadOutcome::EmptyFile:
    case LoadOutcome::NoEndRecord:
    case LoadOutcome::BadRecord:
      services_.notifier->ShowMessage(result.message);
      return false;
  }
  return false;
}

void CVX81KX_UPGRADEDlg::CopyChecksumToClipboard() {
  auto* data = new QMimeData;
  data->setText(QString::fromStdString(ChecksumDigits(state_.ImageChecksum)));
  services_.clipboard->SetMimeData(data);
}

}  // namespace nrflash
