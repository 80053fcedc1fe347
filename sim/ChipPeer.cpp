// SPDX-License-Identifier: MIT
#include "sim/ChipPeer.h"

#include <algorithm>

#include "isp/LoaderImage.h"

namespace nrflash::sim {
namespace {

// The handshake answer's last byte: anything but FF says "the chip".
constexpr std::uint8_t kChipMark = 0x00;
// Eight 128-byte blocks make the 1024-byte page that PageErase clears.
constexpr std::uint32_t kPageSize = kBlocksPerPage * kIspBlockSize;

// Body lengths of the commands the chip takes.
constexpr std::size_t kSetBaudBody = 2;
// The lengths count the command byte itself, so 1 is a command without arguments.
constexpr std::size_t kBaudTestBody = 1;
// The command, two bytes of model word and the calibrate byte.
constexpr std::size_t kModelCheckBody = 4;
// The command and the area.
constexpr std::size_t kEraseBody = 2;
constexpr std::size_t kWriteBlockBody = kMaxShortBody;
// The command, the area and three address bytes.
constexpr std::size_t kPageEraseBody = 5;
constexpr std::size_t kEndBody = 1;

// Frame layout as read here: the body length at index 1, the command at 2, its arguments from 3
// on.
std::size_t BodyLength(const Frame& f) { return f[1]; }

}  // namespace

// An unknown series gets 0, hence an empty XDATA: LoaderRuns stays false and FLASH can be neither
// erased nor written.
std::size_t ChipPeer::LoaderSize(int series) {
  switch (series) {
    case 2:
    case 3: return 2048;
    case 4: return 1024;
    default: return 0;
  }
}

// The members are built in the order the class declares them, and flash_ and xdata_ need options_
// and series_ ready. Keep that order when adding fields.
ChipPeer::ChipPeer(ChipSimOptions options)
    : options_(std::move(options)),
      series_(ChipSeriesOf(options_.model)),
      link_(options_),
      flash_(FlashCapacityOf(options_.model), 0xFF),
      xdata_(LoaderSize(series_), 0x00) {
  // An initial image longer than the flash is cut; a shorter one leaves the rest at FF.
  const std::size_t n = std::min(flash_.size(), options_.initialFlash.size());
  std::copy_n(options_.initialFlash.begin(), n, flash_.begin());
}

PeerActions ChipPeer::Receive(std::uint8_t byte, std::uint32_t lineBaud, SimMicros now) {
  if (hungUp_) return {};
  const PeerLink::Received got = link_.Take(byte, lineBaud, now);
  PeerActions out;
  // A new handshake forgets which loader blocks arrived, so the loader must be sent again before
  // FLASH can change, although the bytes in XDATA stay.
  if (got.handshake) {
    out = link_.AnswerHandshake(kChipMark);
    loaderBlocks_.reset();
  } else if (got.frame) {
    out = OnFrame(*got.frame);
  }
  // Once set this stays set, as the check at the top returns before reaching here.
  hungUp_ = out.hangUp;
  return out;
}

PeerActions ChipPeer::Tick(SimMicros now) {
  const auto deadline = link_.IdleDeadline();
  // A tick exactly at the deadline already ends the session.
  if (!hungUp_ && deadline && now >= *deadline) EndSession();
  return {};
}

std::optional<SimMicros> ChipPeer::NextWakeUp() const {
  if (hungUp_) return std::nullopt;
  return link_.IdleDeadline();
}

bool ChipPeer::LoaderRuns() const {
  const std::size_t blocks = xdata_.size() / kIspBlockSize;
  // Without blocks the loop below would pass with nothing loaded, and test() throws for an index
  // past the bitset. The largest loader, 2048 bytes, fills all 16 blocks.
  if (blocks == 0 || blocks > kMaxLoaderBlocks) return false;
  for (std::size_t i = 0; i < blocks; ++i) {
    if (!loaderBlocks_.test(i)) return false;
  }
  // While the loader images are not built in, any content is taken.
  const std::span<const std::uint8_t> program = LoaderImage(series_);
  if (program.size() != xdata_.size()) return true;
  // With a known image the content must match too, so one wrong byte in XDATA keeps FLASH locked.
  return std::equal(program.begin(), program.end(), xdata_.begin());
}

// Each command is matched with its exact body length before its handler reads arguments by index.
// A wrong length or an unknown command falls through to the refusal at the end.
PeerActions ChipPeer::OnFrame(const Frame& frame) {
  const std::uint8_t command = frame[2];
  const std::size_t body = BodyLength(frame);
  switch (command) {
    case kCmdSetBaud:
      if (body == kSetBaudBody) return link_.GrantBaud(frame[3], options_.autoBaudIndex);
      break;
    case kCmdBaudTest:
      if (body == kBaudTestBody) return link_.AnswerBaudTest();
      break;
    case kCmdModelCheck:
      if (body == kModelCheckBody) return ModelCheck(frame);
      break;
    case kCmdErase:
      if (body == kEraseBody) return Erase(frame);
      break;
    case kCmdWriteBlock:
      if (body == kWriteBlockBody) return WriteBlock(frame);
      break;
    case kCmdPageErase:
      if (body == kPageEraseBody) return PageErase(frame);
      break;
    case kCmdEnd:
      // The chip leaves the boot loader without a word.
      if (body != kEndBody) break;
      EndSession();
      return {};
    default:
      break;
  }
  return link_.Ack(command, false);
}

PeerActions ChipPeer::ModelCheck(const Frame& frame) {
  if (link_.HangsUpAt(HangUpPoint::Step::Model)) return PeerActions::HangUp();
  // Low byte first: 34 then 12 gives 0x1234.
  const std::uint16_t word = static_cast<std::uint16_t>(frame[3] | frame[4] << 8);
  const std::uint8_t calibrate = frame[5];
  const ChipModel* model = FindChipByCode(options_.model);
  // A model code not in the chip table is refused, as is a calibrate byte other than 0 or 1.
  const bool ok = !options_.wrongModel && model != nullptr && word == model->IspModelWord && calibrate <= 1;
  return link_.Ack(kCmdModelCheck, ok);
}

PeerActions ChipPeer::Erase(const Frame& frame) {
  // Checked before anything changes, so a hang-up at this step leaves both areas as they were.
  if (link_.HangsUpAt(HangUpPoint::Step::Erase)) return PeerActions::HangUp();
  const std::uint8_t area = frame[3];
  // Clearing XDATA needs no running loader, but it takes away one that was there: FLASH is locked
  // until every block is written again.
  if (area == kAreaXdata) {
    std::fill(xdata_.begin(), xdata_.end(), 0x00);
    loaderBlocks_.reset();
    ++link_.Counters().erases;
    return link_.Ack(kCmdErase, true);
  }
  // Erasing FLASH is the loader's work, so it is refused until LoaderRuns holds.
  if (area != kAreaFlash || options_.refuseErase || !LoaderRuns()) return link_.Ack(kCmdErase, false);
  std::fill(flash_.begin(), flash_.end(), 0xFF);
  ++link_.Counters().erases;
  return link_.Ack(kCmdErase, true);
}

PeerActions ChipPeer::WriteBlock(const Frame& frame) {
  const std::uint8_t area = frame[3];
  const std::uint32_t address = FrameAddress(frame);
  const std::span<const std::uint8_t> data(frame.begin() + 8, kIspBlockSize);
  // Only full blocks are taken. The data view points into the frame and is used within this call.
  if (frame[7] != kIspBlockSize) return link_.Ack(kCmdWriteBlock, false);
  if (area == kAreaXdata) return WriteXdata(address, data, kCmdWriteBlock);
  if (area == kAreaFlash) return WriteFlash(address, data, kCmdWriteBlock);
  return link_.Ack(kCmdWriteBlock, false);
}

PeerActions ChipPeer::WriteXdata(std::uint32_t address, std::span<const std::uint8_t> data, std::uint8_t command) {
  if (link_.HangsUpAt(HangUpPoint::Step::Loader)) return PeerActions::HangUp();
  // Nothing past the series' loader size: the loader's RAM ends there.
  if (address % kIspBlockSize != 0 || address >= xdata_.size() || xdata_.size() - address < data.size()) {
    return link_.Ack(command, false);
  }
  std::copy(data.begin(), data.end(), xdata_.begin() + address);
  // Blocks may come in any order or twice, as each sets its own bit. The last one of a 2048-byte
  // loader, at 1920, sets bit 15.
  loaderBlocks_.set(address / kIspBlockSize);
  ++link_.Counters().loaderBlocksWritten;
  return link_.Ack(command, true);
}

PeerActions ChipPeer::WriteFlash(std::uint32_t address, std::span<const std::uint8_t> data, std::uint8_t command) {
  const bool aligned = address % kIspBlockSize == 0;
  const std::uint32_t block = address / kIspBlockSize;
  // The hang-up is tested before the range and the loader, so it can strike on a write that would
  // be refused. An unaligned address is left out, as the division would round it down to a block
  // it does not start.
  if (aligned && link_.HangsUpAt(HangUpPoint::Step::Block, block)) return PeerActions::HangUp();
  if (!aligned || address >= flash_.size() || flash_.size() - address < data.size() || !LoaderRuns()) {
    return link_.Ack(command, false);
  }
  const auto cells = flash_.begin() + address;
  // Writing 3C over F0 leaves 30; over an erased FF the data arrives unchanged.
  for (std::size_t i = 0; i < data.size(); ++i) cells[static_cast<std::ptrdiff_t>(i)] &= data[i];
  // An empty refuseBlock equals no block. The flag lasts for the life of the peer, across
  // sessions, so the block is refused just once.
  if (options_.refuseBlock == block && !blockRefused_) {
    // A failed program pulse: half the block reads 00 until the page is erased.
    blockRefused_ = true;
    // A retry without an erase is acknowledged, yet these first 64 bytes stay 00, since a write
    // cannot set bits.
    std::fill_n(cells, data.size() / 2, 0x00);
    return link_.Ack(command, false, options_.flashWriteUs);
  }
  ++link_.Counters().blocksWritten;
  return link_.Ack(command, true, options_.flashWriteUs);
}

PeerActions ChipPeer::PageErase(const Frame& frame) {
  const std::uint8_t area = frame[3];
  const std::uint32_t address = FrameAddress(frame);
  // With 1024-byte pages, address 0x0C00 is taken and 0x0C80 is refused. The size test comes
  // before the subtraction so that it cannot wrap.
  if (area != kAreaFlash || address % kPageSize != 0 || address >= flash_.size() ||
      flash_.size() - address < kPageSize || !LoaderRuns()) {
    return link_.Ack(kCmdPageErase, false);
  }
  // The page's other blocks are lost with it, so all eight need writing again.
  std::fill_n(flash_.begin() + address, kPageSize, 0xFF);
  ++link_.Counters().pageErases;
  return link_.Ack(kCmdPageErase, true);
}

// Reached from the end command and from an idle line. FLASH and the XDATA bytes stay, but the next
// session has to send the loader anew.
void ChipPeer::EndSession() {
  link_.EndSession();
  loaderBlocks_.reset();
}

}  // namespace nrflash::sim
