#include "touch/QtTouchHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "touch/TouchExport.h"

namespace nrflash {

QString TouchConfigFolder() {
  const QString program = QCoreApplication::applicationDirPath();
  if (!program.isEmpty() && QFileInfo(program).isWritable()) return program;
  QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && QDir().mkpath(documents)) return documents;
  return QDir::homePath();
}

QtTouchHost::QtTouchHost(CSerialPort& link, LogSink& log, Notifier& notifier, TouchTable& table, QObject* parent)
    : QObject(parent),
      link_(link),
      logger_(log, Logger::SystemLocalTime),
      notifier_(notifier),
      engine_(*this, table) {
  connect(&link_, &CSerialPort::bytesReceived, this, [this](const QByteArray& bytes) {
    if (!engine_.TouchActive()) return;
    engine_.OnBytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                              static_cast<std::size_t>(bytes.size())));
  });
  connect(&link_, &CSerialPort::linkFailed, this, [this] {
    if (!engine_.TouchActive()) return;
    emit linkLost();
    engine_.LinkFailed();
  });
}

bool QtTouchHost::OpenLink(std::uint32_t baud) { return link_.OpenSerialLink(portName_, baud); }
void QtTouchHost::CloseLink() { link_.CloseSerialLink(); }
bool QtTouchHost::LinkOpen() const { return link_.PortOpen(); }
bool QtTouchHost::TakeLinkFault() { return link_.TakePortFault(); }
void QtTouchHost::Send(std::span<const std::uint8_t> bytes) { link_.SendSerialBlock(bytes); }
bool QtTouchHost::OutputPending() const { return link_.OutputPending(); }

QTimer& QtTouchHost::TimerFor(TouchTimer timer) {
  auto& slot = timers_[timer];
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
  t.start(periodMs);
}

void QtTouchHost::StopTimer(TouchTimer timer) {
  if (auto it = timers_.find(timer); it != timers_.end() && it->second) it->second->stop();
}

void QtTouchHost::Log(LogColour colour, const Text& message) { logger_.Line(message, colour); }
void QtTouchHost::SetPanelState(TouchPanelState state) { emit panelStateChanged(state); }
void QtTouchHost::Polled() { emit polled(); }

TouchExportResult QtTouchHost::SaveTouchConfig(std::string_view text) {
  const QString path =
      exportPath_.isEmpty() ? QDir(TouchConfigFolder()).filePath(QString::fromUtf8(kTouchConfigFileName)) : exportPath_;
  TouchExportResult r;
  r.path = QDir::toNativeSeparators(path).toStdString();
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
