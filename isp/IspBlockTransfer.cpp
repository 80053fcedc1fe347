// SPDX-License-Identifier: MIT
// The block transfers of the ISP engine: the loader into XDATA and the image
// into flash, one 128-byte block per acknowledgement, and the rewrite of a
// refused block (its 1 KB page erased and written again from its first
// block; a refused loader block is simply sent again).
//
// Rewrites are limited to settings_.maxRewritesInARow refusals in a row. A
// refusal is "in a row" with the one before it until the transfer moves past
// the block that was refused: the blocks of a page written again before that
// block do not count as progress, or a block refused every time in the middle
// of its page would be rewritten for ever.
#include "isp/IspEngine.h"

namespace nrflash {

void IspEngine::StartLoader() {
  // Named once per operation: the program's second start (step 61, block 0
  // written again) is the same loader.
  if (step_ != IspStep::LoaderBlocks && !job_.loaderOrigin.empty()) Log(Text::Format(NR_TRANSLATE_NOOP("nrflash", "--> 加载程序：%1"), {job_.loaderOrigin}));
  blockArea_ = kAreaXdata;
  transferIndex_ = 0;
  furthestAccepted_ = -1;
  rewritesInARow_ = 0;
  transferEnd_ = static_cast<int>(job_.loader.size() / kIspBlockSize);
  moreBlocks_ = true;
  if (transferEnd_ == 0) {  // no loader for this series: nothing could be written
    FailIspOperation();
    return;
  }
  SendBlock();
}

void IspEngine::StartImageTransfer() {
  Log(viaDownloader_ ? NR_TRANSLATE_NOOP("nrflash", "--> 下载目标文件到下载器...") : NR_TRANSLATE_NOOP("nrflash", "--> 正在写入目标芯片..."));
  transferIndex_ = 0;
  furthestAccepted_ = -1;
  rewritesInARow_ = 0;
  transferEnd_ = static_cast<int>(job_.image->BlockCount);
  moreBlocks_ = true;
  blockArea_ = kAreaFlash;
  if (transferEnd_ > 0) {
    SendBlock();
  } else {
    moreBlocks_ = false;
  }
}

bool IspEngine::SendBlock() {
  const std::span<const std::uint8_t> source = blockArea_ == kAreaXdata ? std::span<const std::uint8_t>(job_.loader)
                                                                        : std::span<const std::uint8_t>(job_.image->bytes);
  return Send(WriteBlockFrame(kCmdWriteBlock, blockArea_, static_cast<std::uint32_t>(transferIndex_), source), true);
}

// The block in flight was acknowledged: move past it and send the next one.
// False when the transfer is complete.
bool IspEngine::SendNextBlock() {
  if (transferIndex_ > furthestAccepted_) {
    furthestAccepted_ = transferIndex_;
    rewritesInARow_ = 0;
  }
  ++transferIndex_;
  if (!moreBlocks_ || transferIndex_ >= transferEnd_) {
    TransferProgress();
    return false;
  }
  // The block goes first: drawing the progress (a terminal that is slow to
  // take its line, a window) never holds the line up.
  SendBlock();
  TransferProgress();
  return true;
}

void IspEngine::TransferComplete() {
  if (!viaDownloader_) Log(NR_TRANSLATE_NOOP("nrflash", "--> 写目标芯片完成！"));
  if (viaDownloader_ && !verifyStarted_) {
    if (!Send(EndFrame(), false)) return;
    StopTimer(IspTimer::Reply);
    step_ = IspStep::DownloaderWrite;
    return;
  }
  SendEndCommand();
  FinishIspOperation();
  verifyStarted_ = false;
  Ended(operation_ == 0 ? IspOutcome::Written : IspOutcome::VerifyDone);
}

// A refused image block erases its page and writes the page again from its
// first block; a refused loader block is simply sent again.
void IspEngine::Rewrite() {
  if (blockArea_ == kAreaXdata) {
    if (CountRewrite()) SendBlock();
    return;
  }
  const int page = transferIndex_ / static_cast<int>(kBlocksPerPage);
  if (!CountRewrite()) return;
  if (!Send(PageEraseFrame(kAreaFlash, static_cast<std::uint32_t>(transferIndex_)), true)) return;
  Log(NR_TRANSLATE_NOOP("nrflash", "--> 擦除PAGE... "));
  transferIndex_ = page * static_cast<int>(kBlocksPerPage);
  pageEraseAck_ = true;
}

bool IspEngine::CountRewrite() {
  if (++rewritesInARow_ <= settings_.maxRewritesInARow) return true;
  Red(NR_TRANSLATE_NOOP("nrflash", "--> 重写次数过多!"));
  FailIspOperation();
  return false;
}

void IspEngine::OnBlockAck() {
  const auto st = TakeAck();
  if (!st) return;
  if (pageEraseAck_) {
    if (*st != 0) {
      RedNotice(NR_TRANSLATE_NOOP("nrflash", "--> 发生错误，正重写..."));
      Rewrite();
      return;
    }
    pageEraseAck_ = false;
    SendBlock();  // the page's first block: the page is written again
    return;
  }
  if (*st != 0) {
    RedNotice(NR_TRANSLATE_NOOP("nrflash", "--> 发生错误，正重写..."));
    Rewrite();
    return;
  }
  if (!SendNextBlock()) TransferComplete();
}

void IspEngine::OnFirstLoaderAck() {
  const auto st = TakeAck();
  if (!st) return;
  if (*st != 0) {
    Red(NR_TRANSLATE_NOOP("nrflash", "-->  擦除xdata失败!"));
    FailIspOperation();
    return;
  }
  step_ = IspStep::LoaderBlocks;
  StartLoader();
}

void IspEngine::OnLoaderAck() {
  const auto st = TakeAck();
  if (!st) return;
  if (*st != 0) {
    RedNotice(NR_TRANSLATE_NOOP("nrflash", "--> 发生错误，正重写..."));
    Rewrite();
    return;
  }
  if (SendNextBlock()) return;
  Log(NR_TRANSLATE_NOOP("nrflash", "-->  擦除flash..."));
  step_ = IspStep::Erase;
  SendFlashErase();
}

}  // namespace nrflash
