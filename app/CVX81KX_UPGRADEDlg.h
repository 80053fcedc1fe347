// SPDX-License-Identifier: MIT
// The main window: file field, write-buffer page, the mode panels, the
// checksum label, the log and the progress bar, with the model menu and the
// three work-mode commands. It owns the working state and the serial link
// and runs the ISP operations the ISP panel asks for and the touch link the
// touch panel asks for.
#pragma once

#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QSettings>
#include <QTabWidget>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "app/ClickableLabel.h"
#include "app/CDeviceProgramDlg.h"
#include "app/CTouchModeDlg.h"
#include "app/CUpdataModeDlg.h"
#include "app/ContinuousRun.h"
#include "app/SerialNumberSettings.h"
#include "files/SerialCounterFile.h"
#include "app/SessionState.h"
#include "app/TouchChannelTable.h"
#include "app/TouchTuningPanel.h"
#include "app/UiServices.h"
#include "controls/CButtonST.h"
#include "controls/CListCtrlCl.h"
#include "controls/CRichEditCtrlEx.h"
#include "controls/CWriteBuffDlg.h"
#include "controls/ClipboardAccess.h"
#include "controls/SystemDesktopOpener.h"
#include "core/Text.h"
#include "devices/DeviceChangeHandler.h"
#include "devices/SimulatedDeviceSource.h"
#include "image/ImageLoader.h"
#include "isp/QtIspHost.h"
#include "isp/StationTally.h"
#include "programmer/QtProgrammerHost.h"
#include "serial/PortList.h"
#include "touch/QtTouchHost.h"
#include "touch/QtTouchReplay.h"
#include "touch/TouchThresholdWrites.h"
#include "workbench/Workbench.h"

namespace nrflash {

class SimulatedPorts;
class UdevMonitor;

// The caption: the tool's name and the project's version ("... V3.6.0").
Text WindowTitle();

// What the window asks the desktop for; tests hand in recorders.
struct WindowServices {
  Notifier* notifier = nullptr;         // default: message boxes
  FileChooser* files = nullptr;         // default: the file dialog
  ClipboardAccess* clipboard = nullptr; // default: the system clipboard
  DesktopOpener* opener = nullptr;      // default: the desktop's "open"
  PortEnumerator enumerate;             // default: the serial ports present
  SimulatedPorts* simulation = nullptr; // `--simulate`: the in-process peers
  QSettings* settings = nullptr;        // default: the user's nrflash settings
  IspSettings isp;
  ProgrammerBackend* programmer = nullptr;  // default: the USB programmer (hidapi)
  ProgrammerSettings programmerSettings;
  QString touchConfigPath;              // default: Touchconfig.TXT in TouchConfigFolder()
  TextLookup textLookup;  // the log's and messages' language; empty: as written (Chinese)
  bool watchDevices = true;  // udev: report USB adapters and the programmer coming and going
};

// The window's setting that names the loader folder. Absent: the folder
// NRFLASH_LOADER_DIR names, if any; empty: the built-in loaders.
inline constexpr const char* kLoaderDirSetting = "isp/loaderDir";

class CVX81KX_UPGRADEDlg : public QMainWindow {
  Q_OBJECT

 public:
  explicit CVX81KX_UPGRADEDlg(WindowServices services = {}, QWidget* parent = nullptr);
  ~CVX81KX_UPGRADEDlg() override;

  // Model and mode.
  void SelectChipByCommand(ChipCode code, const QString& name);
  void SwitchWorkMode(WorkMode mode);
  void ShowBlankImage();

  // Files.
  void Browse();
  // Loads `path` as the browse button loads the file it was given (the
  // file named on the command line); false when it could not be loaded,
  // the user having been told why.
  bool OpenFile(const QString& path);
  void DropFiles(const QStringList& paths);
  void LoadImageFile();
  void CopyChecksumToClipboard();

  // Loader programs: the folder the ISP operations take them from (empty:
  // the built-in ones), and the menu commands that change it.
  std::filesystem::path LoaderDir() const;
  void ChooseLoaderDir();
  // "序列号": the serial numbers 连续编程 writes; kept in the settings.
  void EditSerialNumbers();
  void UseBuiltInLoaders();

  // ISP panel actions.
  void ProgramClicked();
  void VerifyClicked();
  void CancelClicked();

  void ShowBusyControls();
  void ShowIdleControls();

  // Programmer panel actions.
  void DownloadClicked();
  void ProgrammerCancelClicked();

  // Device arrival and removal (udev, or the simulated devices under
  // `--simulate`). Touch debugging ends here when its adapter goes.
  DeviceChangeHandler& Devices() { return *devices_; }
  SimulatedDeviceSource* SimulatedDevices() { return simulatedDevices_.get(); }
  QMenu* SimulatedDevicesMenu() { return simulatedDevicesMenu_; }
  bool WatchingDevices() const;
  void StopTouchLink();

  // Touch tuning: plays a recorded touch session back in touch mode at
  // `speed` times real time (0: at once). False, with the user told why,
  // when the file cannot be used.
  bool StartReplay(const QString& path, double speed = 1);
  bool Replaying() const { return touchReplay_ && touchReplay_->Running(); }
  // Writes every suggested threshold to the board ("应用建议门限").
  void ApplySuggestedThresholds();

  // State and parts, for the panels' future siblings and for tests.
  const SessionState& State() const { return state_; }
  const Workbench& Bench() const { return workbench_; }
  IspEngine& Engine() { return host_->engine(); }
  CSerialPort& Link() { return link_; }
  PortList& Ports() { return portList_; }
  CUpdataModeDlg& IspPanel() { return *ispPanel_; }
  CDeviceProgramDlg& ProgrammerPanel() { return *programmerPanel_; }
  QtProgrammerHost& Programmer() { return *programmerHost_; }
  CTouchModeDlg& TouchPanel() { return *touchPanel_; }
  CListCtrlCl& TouchTable() { return *touchTable_; }
  QTabWidget& TouchTabs() { return *touchTabs_; }
  TouchTuningPanel& TuningPanel() { return *tuningPanel_; }
  QtTouchHost& TouchHost() { return *touchHost_; }
  TouchEngine& Touch() { return touchHost_->engine(); }
  CWriteBuffDlg& WritePage() { return *writePage_; }
  QTabWidget& PageTab() { return *pageTab_; }
  QLineEdit& FileEdit() { return *fileEdit_; }
  QLabel& FileLabel() { return *fileLabel_; }
  CButtonST& BrowseButton() { return *browse_; }
  ClickableLabel& ChecksumLabel() { return *checksumLabel_; }
  QLabel& SizeLabel() { return *sizeLabel_; }
  CRichEditCtrlEx& LogView() { return *log_; }
  QProgressBar& Progress() { return *progress_; }
  QMenu& ModelMenu() { return *modelMenu_; }
  QAction& ModeCommand(WorkMode mode) { return *modeActions_[static_cast<int>(mode)]; }
  QAction& LoaderDirCommand() { return *loaderDirAction_; }
  QAction& BuiltInLoadersCommand() { return *builtInLoadersAction_; }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildMenu();
  void BuildLoaderMenu();
  void BuildControls();
  void ConnectIsp();
  void ConnectTouch();
  // The channel table shows `state` from now on (the live link's or a
  // replay's); it is brought up to date once per poll while it is shown,
  // when its page is shown again, and whenever the link changes state.
  void ShowTouchStateOf(const TouchState& state);
  void RefreshTouchTable();
  void TouchThresholdEdited(int row, int column, const QString& text);
  void ConnectTouchTuning();
  void TouchPolled(const TouchState& state, double seconds);
  void ReportThresholdWrites();
  void ToggleRecording();
  void ExportTouchCsv();
  void StopReplay();
  void LayOutForMode(bool touch);
  QString PortPath(const QString& shownName) const;
  void ConnectContinuousProgram();
  void ContinuousProgramEnded(const IspResult& result);
  void StartContinuousRun();
  void StartRunProgram();
  void LogContinuousCount();
  void Log(const Text& message, LogColour colour = LogColour::Normal);
  // The checksum label keeps its place and grows to the right when its
  // text (longer in some languages) needs more room.
  void FitChecksumLabel();
  bool ApplyLoad(const LoadResult& result, const QString& path);
  // Loads `path` and, when that works, makes it the selected file.
  bool LoadFile(const QString& path);
  // Loads the selected file again; false (the user told why) when it failed.
  bool ReloadSelectedFile();
  void ShowModeLines(WorkMode mode);
  void FlushModeLines();
  QString PortToOpen() const;
  // The job for the selected model, or nothing when its loader cannot be
  // used (the user has been told why).
  std::optional<IspJob> MakeJob();
  void HandLinkTo(WorkMode mode);
  // False when nothing started (the user has been told why).
  bool StartProgram();
  void ConnectProgrammer();
  void EnterProgrammerMode();
  void ConnectDevices();
  void BuildSimulatedDevicesMenu();

  WindowServices services_;
  std::unique_ptr<Notifier> ownNotifier_;
  std::unique_ptr<FileChooser> ownFiles_;
  std::unique_ptr<ClipboardAccess> ownClipboard_;
  std::unique_ptr<DesktopOpener> ownOpener_;
  std::unique_ptr<QSettings> ownSettings_;

  SessionState state_;
  Workbench workbench_;  // the file, its image and the jobs built from it
  CSerialPort link_;
  PortList portList_;
  std::unique_ptr<QtIspHost> host_;
  // A "连续编程" run and its counts, from the click on "编程" that began it.
  std::unique_ptr<ContinuousRun> continuousRun_;
  // The continuous run's serial-number counter, when serial numbers are on.
  std::unique_ptr<SerialCounterFile> runSerials_;
  SerialNumberSettings runSerialSettings_;
  // Opens the counter and checks the loaded image before a run; false (the
  // user told why) when the run must not start.
  bool StartRunSerials();
  // A chip answered in the run: it takes the next number, stored first, and
  // its program writes a copy of the image with it.
  void TakeChipSerial();
  std::optional<StationTally> continuousCounts_;
  bool chipAnswered_ = false;  // the running operation's handshake was answered
  std::unique_ptr<ProgrammerBackend> ownProgrammer_;
  std::unique_ptr<QtProgrammerHost> programmerHost_;
  std::unique_ptr<ListTouchTable> touchCells_;
  TouchTableRefresher touchRefresher_;
  const TouchState* touchTableSource_ = nullptr;  // the live link's state, or a replay's
  std::unique_ptr<QtTouchHost> touchHost_;
  std::unique_ptr<DeviceHost> deviceHost_;
  std::unique_ptr<DeviceChangeHandler> devices_;
  std::unique_ptr<UdevMonitor> udevMonitor_;
  std::unique_ptr<SimulatedDeviceSource> simulatedDevices_;
  QMenu* simulatedDevicesMenu_ = nullptr;

  QMenu* modelMenu_ = nullptr;
  std::vector<std::pair<QAction*, ChipCode>> modelActions_;
  QAction* modeActions_[3] = {};
  QAction* loaderDirAction_ = nullptr;
  QAction* builtInLoadersAction_ = nullptr;
  // A mode switch while the ISP engine is still ending an operation writes
  // the mode's lines once the engine is done, after its own last line.
  std::optional<WorkMode> modeLinesPending_;

  QLabel* fileLabel_ = nullptr;
  QLineEdit* fileEdit_ = nullptr;
  CButtonST* browse_ = nullptr;
  QTabWidget* pageTab_ = nullptr;
  CWriteBuffDlg* writePage_ = nullptr;
  CUpdataModeDlg* ispPanel_ = nullptr;
  CDeviceProgramDlg* programmerPanel_ = nullptr;
  CTouchModeDlg* touchPanel_ = nullptr;
  CListCtrlCl* touchTable_ = nullptr;
  QTabWidget* touchTabs_ = nullptr;
  TouchTuningPanel* tuningPanel_ = nullptr;
  TouchThresholdWrites thresholdWrites_;
  std::unique_ptr<QtTouchReplay> touchReplay_;
  std::optional<std::uint64_t> replayFirstPoll_;
  QElapsedTimer touchSessionClock_;
  std::uint32_t touchFramesSampled_ = 0;
  int touchModeGrowth_ = 0;  // pixels the window grows by in touch mode (the tab bar)
  QPoint logPos_, progressPos_;
  QSize clientSize_;
  ClickableLabel* checksumLabel_ = nullptr;
  int checksumLabelWidth_ = 0;  // its width in the window's layout
  QLabel* sizeLabel_ = nullptr;
  CRichEditCtrlEx* log_ = nullptr;
  QProgressBar* progress_ = nullptr;
};

}  // namespace nrflash
