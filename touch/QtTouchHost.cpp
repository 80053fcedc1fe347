// SPDX-License-Identifier: MIT
#include "touch/QtTouchHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "touch/TouchExport.h"

namespace nrflash {

// Carries the touch engine's effects out to the serial link, Qt timers, log and files, and feeds
// link data and timer ticks back into the engine. Received bytes pass the recorder first and the
// engine second; what the engine then wants done comes back through the host methods. While a
// recording runs, opens, closes and traffic are stamped by one clock and written to recordFile_.
// Exports go to the set path, or else to the first usable folder of program, documents and home.
QString TouchConfigFolder() {
  const QString program = QCoreApplication::applicationDirPath();
  if (!program.isEmpty() && QFileInfo(program).isWritable()) return program;
  QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && QDir().mkpath(documents)) return documents;
  return QDir::homePath();
}

QtTouchHost::QtTouchHost(CSerialPort& link, LogSink& log, Notifier& notifier, QObject* parent)
    : QObject(parent),
      link_(link),
      logger_(log, Logger::SystemLocalTime),
      notifier_(notifier),
      engine_(*this) {
  // The link keeps a plain pointer to this object, and the destructor uses the link again, so the
  // link must outlive it.
  link_.SetReceiver(this);
}

QtTouchHost::~QtTouchHost() {
  // Another receiver may have taken the link over in the meantime; its registration must stay.
  if (link_.Receiver() == this) link_.SetReceiver(nullptr);
}

void QtTouchHost::LinkBytes(const QByteArray& bytes) {
  if (!engine_.TouchActive()) return;  // no session: nothing is awaited
  const std::span<const std::uint8_t> received(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                               static_cast<std::size_t>(bytes.size()));
  // Recorded before the engine sees the bytes, so that whatever it does in response comes later in
  // the recording.
  if (recorder_) recorder_->Received(RecordTime(), received);
  engine_.OnBytes(received);
}

void QtTouchHost::LinkFailed() {
  // The engine makes the same check, but without this one linkLost would be emitted with no
  // session running.
  if (!engine_.TouchActive()) return;
  emit linkLost();
  engine_.LinkFailed();
}

bool QtTouchHost::OpenLink(std::uint32_t baud) {
  // No port listed or typed: the connect fails without a message; the
  // panel's "连接失败" says it.
  if (portName_.trimmed().isEmpty()) return false;
  const bool opened = link_.OpenSerialLink(portName_, baud);
  // Only a successful open is recorded. A normal connect opens twice, first at the board's rate
  // and then at the target's, so a recording can hold several opens.
  if (opened && recorder_) recorder_->Opened(RecordTime(), baud);
  return opened;
}

void QtTouchHost::CloseLink() {
  if (recorder_) recorder_->Closed(RecordTime());
  link_.CloseSerialLink();
}
bool QtTouchHost::LinkOpen() const { return link_.PortOpen(); }
bool QtTouchHost::TakeLinkFault() { return link_.TakePortFault(); }
void QtTouchHost::Send(std::span<const std::uint8_t> bytes) {
  // A closed port still gets the block, so that the link can deal with it, but the recording keeps
  // only what was sent on an open one.
  if (recorder_ && link_.PortOpen()) recorder_->Sent(RecordTime(), bytes);
  link_.SendSerialBlock(bytes);
}

bool QtTouchHost::StartRecording(const QString& path, QString* error) {
  // Ends a running recording first, since both would share recordFile_ and the clock.
  StopRecording();
  recordFile_.setFileName(path);
  if (!recordFile_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
    if (error) *error = recordFile_.errorString();
    return false;
  }
  // Restarted for each recording, so that its times count from 0, like the time given to Opened
  // below.
  recordClock_.start();
  recorder_ = std::make_unique<TouchSessionRecorder>([this](std::string_view text) { RecordWrite(text); });
  // A link already open counts from here, at the rate the procedure uses now.
  if (link_.PortOpen()) recorder_->Opened(0, link_.BaudRate());
  emit recordingChanged(true);
  return true;
}

void QtTouchHost::StopRecording() {
  // Either one left over means there is work to do: after a failed write the file is already
  // closed but the recorder still exists. A second call finds neither and emits nothing.
  if (!recorder_ && !recordFile_.isOpen()) return;
  recorder_.reset();
  recordFile_.close();
  emit recordingChanged(false);
}

void QtTouchHost::RecordWrite(std::string_view text) {
  if (!recordFile_.isOpen()) return;
  // Flushed after each piece, so that a full disk shows up here and not later at close.
  if (recordFile_.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size()) &&
      recordFile_.flush())
    return;
  // A full disk or a vanished folder: stop here and say so, once.
  const QString path = QDir::toNativeSeparators(recordFile_.fileName());
  // Closed before logging, so that further text from the recorder returns at the check above and
  // the failure is reported once.
  recordFile_.close();
  Log(LogColour::Red, Text::Format(NR_TRANSLATE_NOOP("nrflash", "-->录制文件写入失败，录制已停止：%1"), {Text::Value(path.toStdString())}));
  // Queued because this runs inside a call from the recorder; resetting it here would destroy it
  // and its callback while both are in use.
  QMetaObject::invokeMethod(this, [this] { StopRecording(); }, Qt::QueuedConnection);
}
bool QtTouchHost::OutputPending() const { return link_.OutputPending(); }

QTimer& QtTouchHost::TimerFor(TouchTimer timer) {
  auto& slot = timers_[timer];
  // Each timer is made and connected once, at its first start, and then reused, so restarts do not
  // multiply the ticks.
  if (!slot) {
    slot = std::make_unique<QTimer>();
    slot->setTimerType(Qt::PreciseTimer);  // 10 ms ticks count towards the answer timeout, 1 ms to drain
    connect(slot.get(), &QTimer::timeout, this, [this, timer] { engine_.OnTimer(timer); });
  }
  return *slot;
}

void QtTouchHost::StartTimer(TouchTimer timer, int periodMs, bool repeat) {
  QTimer& t = TimerFor(timer);
  t.setSingleShot(!repeat);
  // Starting a running timer begins its period again; the engine relies on this to push ReplyQuiet
  // back while bytes keep coming.
  t.start(periodMs);
}

void QtTouchHost::StopTimer(TouchTimer timer) {
  // Looked up without TimerFor, so that stopping a timer that was never started does not create
  // it.
  if (auto it = timers_.find(timer); it != timers_.end() && it->second) it->second->stop();
}

void QtTouchHost::Log(LogColour colour, const Text& message) { logger_.Line(message, colour); }
void QtTouchHost::SetPanelState(TouchPanelState state) { emit panelStateChanged(state); }
void QtTouchHost::LinkEvent(TouchLinkEvent event) { emit linkEvent(event); }
void QtTouchHost::Polled() { emit polled(); }

TouchExportResult QtTouchHost::SaveTouchConfig(std::string_view text) {
  const QString path =
      exportPath_.isEmpty() ? QDir(TouchConfigFolder()).filePath(QString::fromUtf8(kTouchConfigFileName)) : exportPath_;
  TouchExportResult r;
  r.path = QDir::toNativeSeparators(path).toStdString();
  // QSaveFile replaces the target only at commit, so a failed export leaves an earlier file as it
  // was.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
      !file.commit()) {
    r.error = file.errorString().toStdString();
    emit exported(false, path);
    return r;
  }
  r.written = true;
  emit exported(true, path);
  return r;
}

void QtTouchHost::OpenFile(const std::string& path) {
  if (opener_) opener_->Open(path);
}

void QtTouchHost::ShowMessage(const Text& text) { notifier_.ShowMessage(text); }

}  // namespace nrflash
