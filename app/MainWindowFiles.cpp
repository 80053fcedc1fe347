// The main window's file handling: browse, drop, load and the labels that
// show the loaded image.
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>

#include "app/CVX81KX_UPGRADEDlg.h"
#include "image/ImageMath.h"

namespace nrflash {
namespace {

bool LooksLikeFirmware(const QString& path) {
  const QString lower = path.toLower();
  return lower.contains(QStringLiteral(".hex")) || lower.contains(QStringLiteral(".bin"));
}

}  // namespace

void CVX81KX_UPGRADEDlg::Browse() {
  const QString folder =
      state_.BrowseFolder.empty() ? QDir::homePath() : QString::fromStdString(state_.BrowseFolder);
  const QString path = services_.files->ChooseFile(folder);
  if (path.isEmpty()) return;
  const QString name = QFileInfo(path).fileName();
  state_.ProgrammerFileTag = ProgrammerFileTag(name.toStdU16String());
  state_.FilePath = path.toStdString();
  fileEdit_->setText(path);
  state_.FileIsHex = FileIsHex(state_.FilePath);
  LoadImageFile();
}

void CVX81KX_UPGRADEDlg::DropFiles(const QStringList& paths) {
  for (const QString& path : paths) {
    if (!LooksLikeFirmware(path)) {
      services_.notifier->ShowMessage("请拖拽HEX/BIN 文件！");
      continue;
    }
    fileEdit_->setText(path);
    state_.FilePath = path.toStdString();
    state_.BrowseFolder = state_.FilePath;
    state_.FileIsHex = FileIsHex(state_.FilePath);
    LoadImageFile();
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

void CVX81KX_UPGRADEDlg::LoadImageFile() {
  const std::filesystem::path path(QFile::encodeName(QString::fromStdString(state_.FilePath)).toStdString());
  ApplyLoad(nrflash::LoadImageFile(path, state_.FileIsHex, state_.SelectedChipCode, state_.mode));
}

// Takes a load's result into the state and the display. False when there
// is no image to work with.
bool CVX81KX_UPGRADEDlg::ApplyLoad(const LoadResult& result) {
  state_.FlashCapacity = result.FlashCapacity;
  switch (result.outcome) {
    case LoadOutcome::Loaded:
    case LoadOutcome::EmptyFile: {
      const FirmwareImage& image = *result.image;
      state_.image = result.image;
      state_.ImageChecksum = image.ImageChecksum;
      state_.DownloadLength = image.DownloadLength;
      state_.BlockCount = image.BlockCount;
      writePage_->SetImage(image.bytes);
      if (!result.logMessage.empty()) Log(result.logMessage, result.logColour);
      checksumLabel_->setText(QString::fromStdString(ChecksumLabelText(image.ImageChecksum)));
      sizeLabel_->setText(QString::fromStdString(SizeLabelText(image.DownloadLength)));
      return true;
    }
    case LoadOutcome::TooBig:
      services_.notifier->ShowMessage(result.message);
      Log(result.logMessage, result.logColour);
      state_.FilePath = kNoFileSelected;
      fileEdit_->setText(QString::fromUtf8(kNoFileSelected));
      ShowBlankImage();
      return false;
    case LoadOutcome::CannotOpen:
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
