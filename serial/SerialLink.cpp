// SPDX-License-Identifier: MIT
#include "serial/SerialLink.h"

#include <algorithm>
#include <asio.hpp>
#include <cstdlib>
#include <utility>

#include "serial/SerialLinkDevice.h"

namespace nrflash {
namespace {

constexpr auto kClosePoll = std::chrono::milliseconds(5);
// Closing puts the tty's old settings back, rate included: the last byte
// gets a moment past its expected wire time, as a pty's reader or an
// adapter's own buffer may still be behind the estimate.
constexpr auto kSettle = std::chrono::milliseconds(30);

// 10 bit times per byte: start, 8 data, stop.
std::chrono::microseconds WireTime(std::size_t bytes, std::uint32_t baud) {
  if (baud == 0) return {};
  const auto bits = static_cast<std::int64_t>(bytes) * 10 * 1'000'000;
  return std::chrono::microseconds((bits + baud - 1) / baud);
}

std::string Resolved(const std::string& path) {
#ifdef _WIN32
  (void)path;
  return {};
#else
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string out(real);
  std::free(real);
  return out;
#endif
}

}  // namespace

struct SerialLink::Watch {
  explicit Watch(asio::io_context& io) : timer(io) {}
  asio::steady_timer timer;
  // Lets a timer handler that is already due see that the link is gone.
  std::shared_ptr<char> alive = std::make_shared<char>();
};

SerialLink::SerialLink(asio::io_context& io, Notifier& notifier)
    : io_(io), notifier_(notifier), watch_(std::make_unique<Watch>(io)) {}

SerialLink::~SerialLink() { ClosePortNow(false); }

bool SerialLink::Open(const std::string& portName, std::uint32_t baud) {
  if (open_) return true;
  ClosePortNow(true);  // a port still closing gives up what it had left to send
  fault_ = false;
  baud_ = baud;
  SerialLinkDeviceOpen opened = OpenSerialLinkDevice(io_, portName, baud, *tty_);
  if (!opened.device) {
    openFailure_ = std::move(opened.failure);
    notifier_.ShowMessage(Text::Format("%1\n%2", {Text(kPortOpenFailedMessage), openFailure_->Detail()}));
    return false;
  }
  openFailure_.reset();
  device_ = std::move(opened.device);
  lowLatency_ = std::move(opened.lowLatency);
  device_->Start({.bytes = [this](std::span<const std::uint8_t> bytes) { OnBytes(bytes); },
                  .failed = [this](LinkFault fault) { OnFault(fault); }});
  wireFreeAt_ = Clock::now();
  open_ = true;
  RememberPortPaths(portName);
  return true;
}

void SerialLink::RememberPortPaths(const std::string& portName) {
  const std::string path = PortPathOf(portName);
  portPaths_ = {path};
  const std::string resolved = Resolved(path);
  if (!resolved.empty() && resolved != path) portPaths_.push_back(resolved);
}

void SerialLink::Close() {
  if (!open_) return;
  open_ = false;
  closing_ = true;
  closeDeadline_ = std::max(Clock::now(), wireFreeAt_) + std::chrono::milliseconds(kCloseMarginMs);
  WatchClosing();
}

void SerialLink::WatchClosing() {
  watch_->timer.expires_after(kClosePoll);
  watch_->timer.async_wait([this, alive = std::weak_ptr<char>(watch_->alive)](const asio::error_code& ec) {
    if (ec || alive.expired() || !closing_) return;
    CheckClosing();
  });
}

void SerialLink::CheckClosing() {
  const auto now = Clock::now();
  const bool left = device_ && device_->Unwritten() == 0 && device_->DriverQueued() == 0 && now >= wireFreeAt_ + kSettle;
  if (device_ && !left && now < closeDeadline_) {
    WatchClosing();
    return;
  }
  ClosePortNow(true);
}

void SerialLink::ClosePortNow(bool tell) {
  const bool was = open_ || closing_;
  open_ = false;
  closing_ = false;
  watch_->timer.cancel();
  if (device_) {
    // Taken out first: closing calls nothing back, but the link is closed
    // from here whatever happens.
    const std::shared_ptr<SerialLinkDevice> device = std::move(device_);
    device->Close();
  }
  if (was && tell && closed_) closed_();
}

bool SerialLink::OutputPending() const {
  if (!device_) return false;
  return device_->Unwritten() > 0 || device_->DriverQueued() > 0 || Clock::now() < wireFreeAt_;
}

void SerialLink::Send(std::span<const std::uint8_t> bytes) { Transmit(bytes, true); }

void SerialLink::SendKeepingInput(std::span<const std::uint8_t> bytes) { Transmit(bytes, false); }

void SerialLink::Transmit(std::span<const std::uint8_t> bytes, bool purge) {
  if (!open_) {
    notifier_.ShowMessage(kPortSendFailedMessage);
    fault_ = true;
    return;
  }
  if (purge) device_->Purge();
  device_->Write(bytes);
  // A pty keeps what a purge could not reach, so the old bytes still count.
  wireFreeAt_ = std::max(Clock::now(), wireFreeAt_) +
                std::chrono::duration_cast<Clock::duration>(WireTime(bytes.size(), baud_));
}

bool SerialLink::TakePortFault() { return std::exchange(fault_, false); }

void SerialLink::OnBytes(std::span<const std::uint8_t> bytes) {
  if (open_ && !bytes.empty() && receiver_ != nullptr) receiver_->LinkBytes(bytes);
}

void SerialLink::OnFault(LinkFault fault) {
  const bool wasOpen = open_;
  ClosePortNow(true);
  if (!wasOpen) return;  // a port already given up is only being closed
  fault_ = true;
  if (fault == LinkFault::Driver)
    notifier_.ShowMessage(kPortDriverFailedMessage, kPortDriverFailedCaption);
  if (receiver_ != nullptr) receiver_->LinkFailed();
}

}  // namespace nrflash
