// SPDX-License-Identifier: MIT
// Whatever a shared touch session file holds, through ParseTouchSession and
// a replay of what it accepts: no read or write outside a buffer, accepted
// events are sound (times never decrease, byte events within their bound),
// and what is accepted is written back to the same events.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tests/support/FakeTouchHost.h"
#include "touch/TouchReplay.h"
#include "touch/TouchTuning.h"

namespace {

struct Listener : nrflash::TouchReplayListener {
  const nrflash::TouchReplay* replay = nullptr;
  nrflash::TouchTuning tuning;
  void Polled(std::uint64_t) override { tuning.AddPoll(replay->State()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const nrflash::TouchSessionParse parsed = nrflash::ParseTouchSession(text);
  if (!parsed.Ok()) {
    if (!parsed.events.empty() || parsed.error.empty()) std::abort();
    return 0;
  }
  std::string again = nrflash::TouchSessionHeaderLine();
  std::uint64_t last = 0;
  for (const nrflash::TouchSessionEvent& ev : parsed.events) {
    if (ev.ms < last || ev.bytes.size() > nrflash::kTouchSessionMaxBytes) std::abort();
    last = ev.ms;
    again += nrflash::TouchSessionLine(ev);
  }
  const nrflash::TouchSessionParse reread = nrflash::ParseTouchSession(again);
  if (!reread.Ok() || reread.events != parsed.events) std::abort();

  nrflash::test::RecordingTable table;
  Listener listener;
  nrflash::TouchReplay replay(parsed.events, listener);
  listener.replay = &replay;
  while (replay.Step()) table.Show(replay.State());
  for (const nrflash::TouchChannelTuning& c : listener.tuning.Channels())
    if (const auto s = c.Suggested(); s && (*s < 1 || *s > 65535)) std::abort();
  return 0;
}
