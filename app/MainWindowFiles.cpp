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
  if (!LoadFile(path)) return;
  state_.ProgrammerFileTag = ProgrammerFileTag(QFileInfo(path).fileName().toStdU16String());
}

void CVX81KX_UPGRADEDlg::DropFiles(const QStringList& paths) {
  for (const QString& path : paths) {
    if (!LooksLikeFirmware(path)) {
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
  const std::string utf8 = path.toStdString();
  const bool hex = FileIsHex(utf8);
  const LoadResult result =
      nrflash::LoadImageFile(std::filesystem::path(path.toStdU16String()), hex, state_.SelectedChipCode, state_.mode);
  if (!ApplyLoad(result)) return false;
  state_.FilePath = utf8;
  state_.FileIsHex = hex;
  fileEdit_->setText(path);
  return true;
}

bool CVX81KX_UPGRADEDlg::ReloadSelectedFile() {
  return ApplyLoad(nrflash::LoadImageFile(PathFromUtf8(state_.FilePath), state_.FileIsHex, state_.SelectedChipCode,
                                          state_.mode));
}

void CVX81KX_UPGRADEDlg::LoadImageFile() { ReloadSelectedFile(); }

// Takes a load's result into the state and the display. False when there
// is no image to work with.
bool CVX81KX_UPGRADEDlg::ApplyLoad(const LoadResult& result) {
  state_.FlashCapacity = result.FlashCapacity;
  switch (result.outcome) {
    case LoadOutcome::Loaded: {
      const FirmwareImage& image = *result.image;
      state_.image = result.image;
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
      fileEdit_->setText(Shown(kNoFileSelected, services_.textLookup));
      ShowBlankImage();
      return false;
    case LoadOutcome::EmptyFile:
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
