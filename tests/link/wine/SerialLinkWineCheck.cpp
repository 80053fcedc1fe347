// SPDX-License-Identifier: MIT
// The serial link's Windows part, run under Wine against a Linux pty that
// the harness (serial_link_wine_test.py) maps to a COM port and answers on.
//
//   SerialLinkWineCheck COM5 echo    open, send, read the echo, close once
//                                    the frame left; a missing port says so
//   SerialLinkWineCheck COM5 hangup  the far end closes: the link fails once,
//                                    with the driver message, port closed
//
// Prints what fails and exits 1; exits 0 when everything held.
#include <asio.hpp>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "serial/SerialLink.h"

namespace {

using namespace nrflash;
using Clock = std::chrono::steady_clock;

// Keeps each message with its caption in the order shown, so the checks can count them as well as
// compare their text.
struct Messages : Notifier {
  std::vector<std::pair<std::string, std::string>> shown;
  void ShowMessage(const Text& text, const Text& caption) override { shown.emplace_back(text.str(), caption.str()); }
};

struct Receiver : LinkReceiver {
  // Held as a string, so the echo compares directly with a literal.
  std::string bytes;
  int failures = 0;
  void LinkBytes(std::span<const std::uint8_t> received) override { bytes.append(received.begin(), received.end()); }
  void LinkFailed() override { ++failures; }
};

int failed = 0;
// A failed check prints its name and is counted, but the run goes on, so one run lists each check
// that did not hold; main turns the count into the exit code.
void Check(bool ok, const char* what) {
  if (ok) return;
  std::printf("FAILED: %s\n", what);
  ++failed;
}

// Turns the loop in slices of at most 5 ms, so the limit is looked at even when no handler runs.
// restart() is needed because an io_context that ran out of work stays stopped and would return at
// once. The final done() call lets a result from the last slice count even if the limit has
// passed.
bool RunUntil(asio::io_context& io, const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto end = Clock::now() + limit;
  while (!done() && Clock::now() < end) {
    io.restart();
    io.run_one_for(std::chrono::milliseconds(5));
  }
  return done();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::printf("usage: SerialLinkWineCheck COMn echo|hangup\n");
    return 64;
  }
  const std::string port = argv[1];
  const std::string mode = argv[2];
  asio::io_context io;
  Messages messages;
  Receiver receiver;
  // Declared after the loop, the messages and the receiver it is given, so it is destroyed before
  // them.
  SerialLink link(io, messages);
  link.SetReceiver(&receiver);
  int closed = 0;
  link.SetClosedHandler([&] { ++closed; });

  if (!link.Open(port, 9600)) {
    std::printf("FAILED: %s does not open: %s\n", port.c_str(),
                messages.shown.empty() ? "" : messages.shown[0].first.c_str());
    return 1;
  }
  link.Send(std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o'});
  Check(link.OutputPending(), "output pending right after the send");
  Check(RunUntil(io, [&] { return receiver.bytes.size() >= 5; }, std::chrono::seconds(5)), "the echo arrives");
  Check(receiver.bytes == "hello", "the echo is what was sent");

  if (mode == "echo") {
    link.Send(std::vector<std::uint8_t>(48, 'x'));  // 50 ms at 9600 baud
    const auto sentAt = Clock::now();
    link.Close();
    // Looked at before the loop turns again, so this is the state Close() itself leaves behind.
    Check(!link.IsOpen() && link.Closing(), "closing: closed for its users, the frame still leaving");
    Check(RunUntil(io, [&] { return closed > 0; }, std::chrono::seconds(3)), "the port closes");
    Check(Clock::now() - sentAt >= std::chrono::milliseconds(50), "not before the frame's wire time");
    Check(closed == 1 && !link.Closing(), "closed once");
    Check(messages.shown.empty(), "no message");

    Messages otherMessages;
    SerialLink other(io, otherMessages);
    Check(!other.Open("COM99", 9600), "a missing port does not open");
    Check(other.LastOpenFailure() && other.LastOpenFailure()->kind == PortOpenFailure::Kind::Missing,
          "a missing port is missing");
    // rfind from position 0 is a prefix test: the port must be named, but the reason after it may
    // be worded in any way.
    Check(otherMessages.shown.size() == 1 && otherMessages.shown[0].first.rfind("串口打开失败\nCOM99: ", 0) == 0,
          "the message names the port");
  } else {
    // Any mode other than "echo" ends up here.
    Check(RunUntil(io, [&] { return receiver.failures > 0; }, std::chrono::seconds(10)), "the hang-up is noticed");
    // The condition never holds, so the loop turns for the whole second and its result is ignored;
    // a second failure report or close would show up in the counts below.
    RunUntil(io, [] { return false; }, std::chrono::seconds(1));
    Check(receiver.failures == 1, "reported once");
    Check(!link.IsOpen() && !link.Closing() && closed == 1, "the port is closed");
    Check(link.PortFault(), "the fault flag is set");
    Check(messages.shown.size() == 1 && messages.shown[0].first == kPortDriverFailedMessage &&
              messages.shown[0].second == kPortDriverFailedCaption,
          "the driver message");
  }
  // With no failures the format has no placeholder, and printf ignores the extra argument.
  std::printf(failed == 0 ? "ok\n" : "%d checks failed\n", failed);
  return failed == 0 ? 0 : 1;
}
