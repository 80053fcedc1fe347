// SPDX-License-Identifier: MIT
#include "touch/AsioTouchHost.h"

#include <asio/post.hpp>
#include <cerrno>
#include <system_error>

#include "core/Utf8Path.h"
#include "files/AtomicFile.h"
#include "touch/TouchConfigFolder.h"
#include "touch/TouchExport.h"

namespace nrflash {
namespace {

// Skips a callback nobody has set; calling an empty std::function would throw
// std::bad_function_call.
template <typename F, typename... A>
void Tell(const F& f, A&&... args) {
  if (f) f(std::forward<A>(args)...);
}

// True for the empty string as well, since the search then finds nothing.
bool Blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

}  // namespace

// The engine is handed *this while the host is still being built. Timers are declared after the
// engine, so they are destroyed before it and their callback has no dead engine to call. The link
// learns of the receiver last, when every member exists.
AsioTouchHost::AsioTouchHost(asio::io_context& io, SerialLink& link, LogSink& log, Notifier& notifier)
    : io_(io),
      link_(link),
      logger_(log, Logger::SystemLocalTime),
      notifier_(notifier),
      engine_(*this),
      timers_(io, [this](TouchTimer timer) { engine_.OnTimer(timer); }) {
  link_.SetReceiver(this);
}

AsioTouchHost::~AsioTouchHost() {
  // Detaches only if still the receiver, so another receiver set in the meantime stays in place.
  if (link_.Receiver() == this) link_.SetReceiver(nullptr);
}

void AsioTouchHost::LinkBytes(std::span<const std::uint8_t> received) {
  if (!engine_.TouchActive()) return;  // no session: nothing is awaited
  // Recorded before the engine sees the bytes, because the engine may answer from inside OnBytes
  // and its Sent entry has to follow this one.
  if (recorder_) recorder_->Received(RecordTime(), received);
  engine_.OnBytes(received);
}

// On the next pass of the loop: the failure may come from inside a send of
// the engine's own.
void AsioTouchHost::LinkFailed() {
  // The host may be destroyed before the loop runs this. The weak pointer is tested first, so no
  // member is touched after that, and TouchActive is tested again because the session may have
  // ended meanwhile.
  asio::post(io_, [this, alive = std::weak_ptr<char>(alive_)] {
    if (alive.expired() || !engine_.TouchActive()) return;
    Tell(events_.linkLost);
    engine_.LinkFailed();
  });
}

bool AsioTouchHost::OpenLink(std::uint32_t baud) {
  // No port named: the connect fails without a message; "连接失败" says it.
  if (Blank(portName_)) return false;
  const bool opened = link_.Open(portName_, baud);
  if (opened && recorder_) recorder_->Opened(RecordTime(), baud);
  return opened;
}

void AsioTouchHost::CloseLink() {
  if (recorder_) recorder_->Closed(RecordTime());
  link_.Close();
}

bool AsioTouchHost::LinkOpen() const { return link_.IsOpen(); }
bool AsioTouchHost::TakeLinkFault() { return link_.TakePortFault(); }

void AsioTouchHost::Send(std::span<const std::uint8_t> bytes) {
  // Bytes handed over while the link is closed stay out of the recording but are still passed to
  // the link.
  if (recorder_ && link_.IsOpen()) recorder_->Sent(RecordTime(), bytes);
  link_.Send(bytes);
}

bool AsioTouchHost::OutputPending() const { return link_.OutputPending(); }

std::uint64_t AsioTouchHost::RecordTime() const {
  // Milliseconds since the recording began, fractions cut off: 1.9996 s gives 1999. The steady
  // clock keeps changes to the system time out of it.
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - recordStart_).count());
}

bool AsioTouchHost::StartRecording(const std::string& path, std::string* error) {
  // Ends a running recording first, so that one is over even if the new file then fails to open.
  StopRecording();
  // Cleared so an old error is not reported as the reason; if the open fails without setting
  // errno, EIO stands in.
  errno = 0;
  recordFile_.open(PathFromUtf8(path), std::ios::out | std::ios::trunc);
  if (!recordFile_.is_open()) {
    if (error) *error = std::generic_category().message(errno != 0 ? errno : EIO);
    return false;
  }
  recordPath_ = path;
  recordStart_ = std::chrono::steady_clock::now();
  // Made after the file, path and start time are set, because its callback writes to that file and
  // names that path on failure.
  recorder_ = std::make_unique<TouchSessionRecorder>([this](std::string_view text) { RecordWrite(text); });
  // A link already open counts from here, at the rate the procedure uses now.
  if (link_.IsOpen()) recorder_->Opened(0, link_.BaudRate());
  Tell(events_.recordingChanged, true);
  return true;
}

void AsioTouchHost::StopRecording() {
  // Both are tested because a failed write closes the file but leaves the recorder in place until
  // this runs. With neither present, no event is sent.
  if (!recorder_ && !recordFile_.is_open()) return;
  recorder_.reset();
  recordFile_.close();
  Tell(events_.recordingChanged, false);
}

void AsioTouchHost::RecordWrite(std::string_view text) {
  if (!recordFile_.is_open()) return;
  recordFile_.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Flushed on every write so that a failure shows up here and not at some later write.
  recordFile_.flush();
  if (recordFile_.good()) return;
  // A full disk or a vanished folder: stop here and say so, once.
  recordFile_.close();
  const std::string shown = Utf8Of(PathFromUtf8(recordPath_).make_preferred());
  Log(LogColour::Red, Text::Format(NR_TRANSLATE_NOOP("nrflash", "-->录制文件写入失败，录制已停止：%1"), {Text::Value(shown)}));
  // This runs inside a call from the recorder, and StopRecording destroys the recorder, so the
  // stop waits for the loop.
  asio::post(io_, [this, alive = std::weak_ptr<char>(alive_)] {
    if (!alive.expired()) StopRecording();
  });
}

void AsioTouchHost::StartTimer(TouchTimer timer, int periodMs, bool repeat) { timers_.Start(timer, periodMs, repeat); }
void AsioTouchHost::StopTimer(TouchTimer timer) { timers_.Stop(timer); }

void AsioTouchHost::Log(LogColour colour, const Text& message) { logger_.Line(message, colour); }
void AsioTouchHost::SetPanelState(TouchPanelState state) { Tell(events_.panelStateChanged, state); }
void AsioTouchHost::LinkEvent(TouchLinkEvent event) { Tell(events_.linkEvent, event); }
void AsioTouchHost::Polled() { Tell(events_.polled); }

TouchExportResult AsioTouchHost::SaveTouchConfig(std::string_view text) {
  const std::string path =
      exportPath_.empty() ? Utf8Of(PathFromUtf8(TouchConfigFolderPath()) / PathFromUtf8(kTouchConfigFileName))
                          : exportPath_;
  TouchExportResult r;
  // The result carries the path with the platform's separators, for display; the file is written,
  // and the event sent, with the path as it was.
  r.path = Utf8Of(PathFromUtf8(path).make_preferred());
  const AtomicWriteResult written = WriteFileAtomically(path, text);
  r.written = written.written;
  r.error = written.error;
  Tell(events_.exported, r.written, path);
  return r;
}

void AsioTouchHost::OpenFile(const std::string& path) {
  // Without an opener the request is dropped silently.
  if (opener_) opener_->Open(path);
}

void AsioTouchHost::ShowMessage(const Text& text) { notifier_.ShowMessage(text); }

}  // namespace nrflash
