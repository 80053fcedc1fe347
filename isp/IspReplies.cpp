// SPDX-License-Identifier: MIT
// The chip's replies to the ISP engine, taken off the byte stream one byte
// at a time: the handshake answer, the baud grant and test pattern, and the
// acknowledgements of the model check and the erase.
#include "isp/IspEngine.h"

#include <algorithm>

namespace nrflash {
namespace {

constexpr std::uint8_t kO = 0x4F;
constexpr std::uint8_t kK = 0x4B;

}  // namespace

// ------------------------------------------------------------- replies

void IspEngine::IspReceiveByte(std::uint8_t byte) {
  if (rxCount_ > 1000) rxCount_ = 0;
  rx_[static_cast<std::size_t>(rxCount_++)] = byte;
  switch (step_) {
    case IspStep::Handshake: OnHandshakeByte(); break;
    case IspStep::BaudGrant: OnBaudGrant(); break;
    case IspStep::BaudTest: OnBaudTestByte(); break;
    case IspStep::ModelCheck: OnModelCheck(); break;
    case IspStep::Erase: OnErase(); break;
    case IspStep::Blocks: OnBlockAck(); break;
    case IspStep::FirstLoaderBlock: OnFirstLoaderAck(); break;
    case IspStep::LoaderBlocks: OnLoaderAck(); break;
    case IspStep::DownloaderWrite: OnDownloaderReport(); break;
    case IspStep::DownloaderVerify: OnDownloaderVerifyReport(); break;
    default: break;
  }
}

std::optional<std::uint8_t> IspEngine::TakeAck() {
  if (rxCount_ < static_cast<int>(kAckLength)) return std::nullopt;
  rxCount_ = 0;
  const std::span<const std::uint8_t> f(rx_.data(), kAckLength);
  if (f[0] != kReplyHeader || f[1] != 0x03 || f[2] != kReplyAck || !CheckByteValid(f)) return std::nullopt;
  return f[3];
}

void IspEngine::OnHandshakeByte() {
  // Accept "OK"+x or AA "OK" x; drop a leading byte as soon as it cannot
  // start either, so noise before the answer is skipped.
  std::size_t accept = 0;
  if (rx_[0] == kReplyHeader) {
    if (rxCount_ >= 2 && rx_[1] != kO) { rxCount_ = 0; return; }
    if (rxCount_ >= 3 && rx_[2] != kK) { rxCount_ = 0; return; }
    if (rxCount_ >= 4) accept = 4;
  } else if (rx_[0] == kO) {
    if (rxCount_ >= 2 && rx_[1] != kK) { rxCount_ = 0; return; }
    if (rxCount_ >= 3) accept = 3;
  } else {
    rxCount_ = 0;
    return;
  }
  if (accept == 0) return;

  rxCount_ = 0;
  viaDownloader_ = rx_[accept - 1] == kDownloaderMark;
  Log(viaDownloader_ ? NR_TRANSLATE_NOOP("nrflash", "--> 已连接到下载器！") : NR_TRANSLATE_NOOP("nrflash", "--> 已连接目标芯片！"));
  effects_.Do([this, via = viaDownloader_] { host_.ChipAnswered(via); });
  StopTimer(IspTimer::Sync);
  const int index = viaDownloader_ ? kDownloaderBaudIndex : job_.UpgradeBaudIndex;
  if (!Send(SetBaudFrame(static_cast<std::uint8_t>(index)), true)) return;
  step_ = IspStep::BaudGrant;
  startTick_ = host_.NowMs();
}

void IspEngine::OnBaudGrant() {
  // An answer to an earlier handshake request can still come first (a peer
  // that answers every request it heard): bytes that cannot begin the grant
  // are dropped as they come, as the handshake drops noise.
  const std::uint8_t start[] = {kReplyHeader, 0x03, kReplyBaudGrant};
  while (rxCount_ > 0) {
    const int n = std::min(rxCount_, 3);
    if (std::equal(rx_.begin(), rx_.begin() + n, start)) break;
    std::copy(rx_.begin() + 1, rx_.begin() + rxCount_, rx_.begin());
    --rxCount_;
  }
  if (rxCount_ < static_cast<int>(kAckLength)) return;
  rxCount_ = 0;
  // The grant is taken on its fixed bytes; its check byte is not examined.
  if (rx_[0] != kReplyHeader || rx_[1] != 0x03 || rx_[2] != kReplyBaudGrant) return;
  if (rx_[3] != 0) {
    FailIspOperation();
    return;
  }
  if (rx_[4] >= BaudRateTable.size()) {
    Red(NR_TRANSLATE_NOOP("nrflash", "--> 波特率索引无效!"));
    FailIspOperation();
    return;
  }
  baudPhase_ = 1;
  newBaudIndex_ = rx_[4];
  StartTimer(IspTimer::Reopen, 10);
  StartTimer(IspTimer::BaudTest, 10);
}

void IspEngine::OnBaudTestByte() {
  const int i = rxCount_ - 1;
  if (rx_[static_cast<std::size_t>(i)] != static_cast<std::uint8_t>(i)) {
    Red(NR_TRANSLATE_NOOP("nrflash", "--> 波特率测试出错!"));
    FailIspOperation();
    return;
  }
  if (rxCount_ < static_cast<int>(kBaudTestLength)) return;
  rxCount_ = 0;

  if (viaDownloader_ && verifyStarted_) {
    if (!Send(TargetCheckFrame(job_.modelWord, job_.ImageChecksum), false)) return;
    StopTimer(IspTimer::Reply);
    Log(NR_TRANSLATE_NOOP("nrflash", "--> 正在检测目标芯片..."));
    step_ = IspStep::DownloaderVerify;
    return;
  }
  step_ = IspStep::ModelCheck;
  if (verifyMode_) Log(NR_TRANSLATE_NOOP("nrflash", "--> 正在进行校验..."));
  if (operation_ == 0) {
    if (!Send(ModelCheckFrame(job_.modelWord, job_.CalibrateRc), true)) return;
    if (!viaDownloader_) Log(NR_TRANSLATE_NOOP("nrflash", "--> 核对 MCU 型号... "));
  } else {
    step_ = IspStep::Erase;
    Send(EraseFrame(kAreaXdata), true);
  }
}

void IspEngine::OnModelCheck() {
  const auto st = TakeAck();
  if (!st) return;
  if (*st == 0) {
    if (viaDownloader_) {
      step_ = IspStep::Erase;
      SendFlashErase();
    } else {
      step_ = IspStep::FirstLoaderBlock;
      StartLoader();
    }
    return;
  }
  if (!viaDownloader_) Red(NR_TRANSLATE_NOOP("nrflash", "--> 芯片型号不匹配， 请重新选择！"));
  FinishIspOperation();
  Ended(IspOutcome::Failed);
}

void IspEngine::OnErase() {
  const auto st = TakeAck();
  if (!st) return;
  if (*st != 0) {
    Red(NR_TRANSLATE_NOOP("nrflash", "-->  擦除Flash失败!"));
    FailIspOperation();
    return;
  }
  step_ = IspStep::Blocks;
  if (operation_ == 0) {
    StartImageTransfer();
    SetProgressRange(0, static_cast<int>(job_.image->BlockCount));
  } else {
    StartLoader();
    SetProgressRange(0, transferEnd_);
  }
  if (busy_) {
    TransferProgress();  // block 0 of the phase
  } else {
    SetProgress(0);
  }
  // An image without a single block has nothing to wait for.
  if (busy_ && !moreBlocks_) TransferComplete();
}

}  // namespace nrflash
