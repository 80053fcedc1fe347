// SPDX-License-Identifier: MIT
// Whatever a touch board might send, through ParseTouchFrame and
// ApplyTouchFrame: nothing may be read or written outside a buffer (the
// window's table refreshed after every frame, into a recording table that
// checks every cell address), the receive buffer never
// holds more than one frame, and the export of what came stays well formed.
#include <cstdint>
#include <cstdlib>

#include "tests/support/FakeTouchHost.h"
#include "touch/TouchExport.h"
#include "touch/TouchReceiver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  nrflash::TouchState state;
  nrflash::test::RecordingTable table;
  nrflash::TouchReceiver receiver;
  state.TouchRunning = (data[0] & 0x04) != 0;
  state.TouchPending = static_cast<nrflash::TouchWait>(data[0] & 0x03);
  for (std::size_t i = 1; i < size; ++i) {
    const int result = receiver.Receive(data[i], state);
    if (result < 0 || result > 4) std::abort();
    if (result == nrflash::kTouchFrameComplete) table.Show(state);
    if (receiver.RxCount() > 3 + nrflash::kTouchMaxLength) std::abort();
    if (state.TouchReply > nrflash::TouchAnswer::Refused) std::abort();
  }
  const std::string text = nrflash::TouchConfigText(state);
  if (text.rfind("  #define KEY_SEQ       \\\r\n", 0) != 0) std::abort();
  return 0;
}
