// SPDX-License-Identifier: MIT
#include "serial/CSerialPort.h"

#include <QLoggingCategory>
#include <QSocketNotifier>
#include <asio.hpp>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include <sys/eventfd.h>
#include <unistd.h>

namespace nrflash {
namespace {

// Off unless asked for (QT_LOGGING_RULES="nrflash.serial.debug=true").
Q_LOGGING_CATEGORY(lcSerial, "nrflash.serial", QtInfoMsg)

}  // namespace

// What the link reported on the I/O thread, for the UI thread.
struct CSerialPort::Event {
  enum class Kind { Bytes, Closed, Message, Failed };
  Kind kind = Kind::Bytes;
  std::uint64_t session = 0;
  std::uint64_t generation = 0;
  std::vector<std::uint8_t> bytes{};
  Text text{};
  Text caption{};
};

// The I/O thread and everything that lives on it. Members below `link`
// are touched on the I/O thread only, but for the answer of a call, which
// the UI thread reads after the call is done. What the link reports is
// queued under `mutex` and the UI thread woken through `wakeFd` (an
// eventfd it watches with a socket notifier): nothing of Qt's is touched
// from the I/O thread, and every hand-over goes through that mutex.
struct CSerialPort::Io final : LinkReceiver, Notifier {
  Io() : wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), work(asio::make_work_guard(context)) {
    thread = std::thread([this] { Loop(); });
  }

  ~Io() override {
    // The port closes at once, on its own thread; then the thread ends.
    asio::post(context, [this] { link.reset(); });
    work.reset();
    thread.join();
    if (wakeFd >= 0) ::close(wakeFd);
  }

  void Loop() {
    link.emplace(context, *this);
    link->SetReceiver(this);
    link->SetClosedHandler([this] {
      if (inCall) {
        closedInCall = true;  // the caller says so itself
        return;
      }
      Post(Event{.kind = Event::Kind::Closed, .bytes = {}, .text = {}, .caption = {}});
    });
    context.run();
    link.reset();
  }

  // Runs `call` on the I/O thread and returns its answer. What the link
  // told the user meanwhile is left in `callMessages`.
  template <typename Work>
  auto Call(Work&& call) -> decltype(call()) {
    using Answer = decltype(call());
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::optional<Answer> answer;
    asio::post(context, [&] {
      inCall = true;
      closedInCall = false;
      callMessages.clear();
      Answer a = call();
      inCall = false;
      std::lock_guard lock(mutex);
      answer.emplace(std::move(a));
      done = true;
      cv.notify_one();
    });
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return done; });
    return std::move(*answer);
  }

  // Hands `event` to the UI thread, tagged with the open and the send it
  // belongs to.
  void Post(Event event) {
    event.session = session;
    event.generation = generation;
    bool wake = false;
    {
      std::lock_guard lock(mutex);
      events.push_back(std::move(event));
      wake = !woken;
      woken = true;
    }
    if (wake) {
      const std::uint64_t one = 1;
      [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
    }
  }

  // On the UI thread: what was reported since the last time.
  std::deque<Event> Take() {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(wakeFd, &count, sizeof count);
    std::lock_guard lock(mutex);
    woken = false;
    return std::exchange(events, {});
  }

  // LinkReceiver
  void LinkBytes(std::span<const std::uint8_t> bytes) override {
    Post(Event{.kind = Event::Kind::Bytes, .bytes = {bytes.begin(), bytes.end()}, .text = {}, .caption = {}});
  }
  void LinkFailed() override { Post(Event{.kind = Event::Kind::Failed, .bytes = {}, .text = {}, .caption = {}}); }

  // Notifier
  void ShowMessage(const Text& text, const Text& caption) override {
    if (inCall) {
      callMessages.emplace_back(text, caption);
      return;
    }
    Post(Event{.kind = Event::Kind::Message, .bytes = {}, .text = text, .caption = caption});
  }

  const int wakeFd;
  std::mutex mutex;
  std::deque<Event> events;  // guarded by mutex
  bool woken = false;        // guarded by mutex: the UI thread has been woken for them
  asio::io_context context;
  asio::executor_work_guard<asio::io_context::executor_type> work;
  std::optional<SerialLink> link;
  std::uint64_t session = 0;
  std::uint64_t generation = 0;
  bool inCall = false;
  bool closedInCall = false;
  std::vector<std::pair<Text, Text>> callMessages;
  std::thread thread;  // last: started once everything above is made
};

CSerialPort::CSerialPort(Notifier& notifier, QObject* parent)
    : QObject(parent), notifier_(notifier), io_(std::make_unique<Io>()) {
  wake_ = std::make_unique<QSocketNotifier>(io_->wakeFd, QSocketNotifier::Read);
  connect(wake_.get(), &QSocketNotifier::activated, this, [this] {
    for (const Event& event : io_->Take()) Deliver(event);
  });
}

CSerialPort::~CSerialPort() {
  blockSignals(true);
  wake_.reset();
  io_.reset();
}

bool CSerialPort::OpenSerialLink(const QString& portName, std::uint32_t baud) {
  if (open_) return true;
  struct Answer {
    bool opened = false;
    bool closed = false;  // a port still closing was given up
    std::optional<PortOpenFailure> failure;
    std::vector<std::string> paths;
    LowLatencyResult lowLatency;
    std::vector<std::pair<Text, Text>> messages;
  };
  const std::uint64_t session = ++session_;
  const std::uint64_t generation = generation_;
  const std::string name = portName.toStdString();
  TtySystem* tty = tty_;
  Io& io = *io_;
  Answer answer = io.Call([&] {
    io.session = session;
    io.generation = generation;
    io.link->SetTtySystem(*tty);
    Answer a;
    a.opened = io.link->Open(name, baud);
    a.closed = io.closedInCall;
    a.failure = io.link->LastOpenFailure();
    a.paths = io.link->PortPaths();
    a.lowLatency = io.link->LowLatency();
    a.messages = std::move(io.callMessages);
    return a;
  });
  baud_ = baud;
  fault_ = false;
  failing_ = false;
  if (std::exchange(closing_, false) || answer.closed) emit portClosed();
  openFailure_ = std::move(answer.failure);
  ShowMessages(std::move(answer.messages));
  if (!answer.opened) return false;
  open_ = true;
  portPaths_ = std::move(answer.paths);
  lowLatency_ = std::move(answer.lowLatency);
  NoteLowLatency();
  return true;
}

void CSerialPort::NoteLowLatency() {
  if (lowLatency_.note.empty() || portPaths_.empty() || lowLatencyNotedFor_ == portPaths_.front()) return;
  lowLatencyNotedFor_ = portPaths_.front();  // a reopen at another rate says nothing new
  qCDebug(lcSerial, "%s: no low latency (%s)", portPaths_.front().c_str(), lowLatency_.note.c_str());
}

void CSerialPort::CloseSerialLink() {
  if (!open_) return;
  open_ = false;
  closing_ = true;
  Io& io = *io_;
  asio::post(io.context, [&io, session = session_] {
    if (io.session == session) io.link->Close();
  });
}

bool CSerialPort::OutputPending() const {
  if (!open_ && !closing_) return false;
  Io& io = *io_;
  return io.Call([&io] { return io.link->OutputPending(); });
}

void CSerialPort::SendSerialBlock(std::span<const std::uint8_t> bytes) { Transmit(bytes, true); }

void CSerialPort::SendKeepingInput(std::span<const std::uint8_t> bytes) { Transmit(bytes, false); }

void CSerialPort::Transmit(std::span<const std::uint8_t> bytes, bool purge) {
  Io& io = *io_;
  if (!open_) {
    // The link says what a send on a closed link means.
    auto [fault, messages] = io.Call([&] {
      io.link->Send(bytes);
      return std::pair(io.link->TakePortFault(), std::move(io.callMessages));
    });
    if (fault) fault_ = true;
    ShowMessages(std::move(messages));
    return;
  }
  // A purge also drops what was read before it but not handed over yet.
  const std::uint64_t generation = purge ? ++generation_ : generation_;
  asio::post(io.context, [&io, session = session_, generation, purge,
                           data = std::vector<std::uint8_t>(bytes.begin(), bytes.end())] {
    // A link that failed meanwhile drops it: its failure is on the way.
    if (io.session != session || !io.link->IsOpen()) return;
    if (!purge) {
      io.link->SendKeepingInput(data);
      return;
    }
    io.generation = generation;
    io.link->Send(data);
  });
}

bool CSerialPort::TakePortFault() { return std::exchange(fault_, false); }

void CSerialPort::ShowMessages(std::vector<std::pair<Text, Text>> messages) {
  for (const auto& [text, caption] : messages) notifier_.ShowMessage(text, caption);
}

void CSerialPort::Deliver(const Event& event) {
  if (event.session != session_) return;  // a port given up since
  switch (event.kind) {
    case Event::Kind::Bytes:
      if (open_ && event.generation == generation_ && receiver_ != nullptr) receiver_->LinkBytes(event.bytes);
      return;
    case Event::Kind::Closed:
      if (!open_ && !closing_) return;
      failing_ = open_;
      open_ = false;
      closing_ = false;
      emit portClosed();
      return;
    case Event::Kind::Message:
      if (failing_) notifier_.ShowMessage(event.text, event.caption);
      return;
    case Event::Kind::Failed:
      if (!std::exchange(failing_, false)) return;
      fault_ = true;
      if (receiver_ != nullptr) receiver_->LinkFailed();
      return;
  }
}

}  // namespace nrflash
