// The block transfers of the ISP engine: the loader into XDATA and the image
// into flash, one 128-byte block per acknowledgement, and the rewrite of a
// refused block (its 1 KB page erased and written again from its first
// block; a refused loader block is simply sent again).
#include "isp/IspEngine.h"

namespace nrflash {
namespace {

constexpr int kLoaderKeyBase = 0x10000;  // rewrite keys: pages of the image, blocks of the loader

}  // namespace

void IspEngine::StartLoader() {
  blockArea_ = kAreaXdata;
  transferIndex_ = 0;
  transferEnd_ = static_cast<int>(job_.loader.size() / kIspBlockSize);
  moreBlocks_ = true;
  if (transferEnd_ == 0) {  // no loader for this series: nothing could be written
    FailIspOperation();
    return;
  }
  SendBlock();
}

void IspEngine::StartImageTransfer() {
  Log(viaDownloader_ ? "--> 下载目标文件到下载器..." : "--> 正在写入目标芯片...");
  transferIndex_ = 0;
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
  const std::span<const std::uint8_t> source =
      blockArea_ == kAreaXdata ? job_.loader : std::span<const std::uint8_t>(job_.image->bytes);
  return Send(WriteBlockFrame(kCmdWriteBlock, blockArea_, static_cast<std::uint32_t>(transferIndex_), source), true);
}

// The block in flight was acknowledged: move past it and send the next one.
// False when the transfer is complete.
bool IspEngine::SendNextBlock() {
  ++transferIndex_;
  SetProgress(transferIndex_);
  if (!moreBlocks_ || transferIndex_ >= transferEnd_) return false;
  SendBlock();
  return true;
}

void IspEngine::TransferComplete() {
  if (!viaDownloader_) Log("--> 写目标芯片完成！");
  if (viaDownloader_ && !verifyStarted_) {
    if (!Send(EndFrame(), false)) return;
    StopTimer(IspTimer::Reply);
    step_ = 100;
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
    if (CountRewrite(kLoaderKeyBase + transferIndex_)) SendBlock();
    return;
  }
  const int page = transferIndex_ / static_cast<int>(kBlocksPerPage);
  if (!CountRewrite(page)) return;
  if (!Send(PageEraseFrame(kAreaFlash, static_cast<std::uint32_t>(transferIndex_)), true)) return;
  Log("--> 擦除PAGE... ");
  transferIndex_ = page * static_cast<int>(kBlocksPerPage);
  pageEraseAck_ = true;
}

bool IspEngine::CountRewrite(int key) {
  if (key == rewriteKey_) {
    ++rewriteCount_;
  } else {
    rewriteKey_ = key;
    rewriteCount_ = 1;
  }
  if (rewriteCount_ <= settings_.maxRewritesInARow) return true;
  Red("--> 重写次数过多!");
  FailIspOperation();
  return false;
}

void IspEngine::OnBlockAck() {
  const auto st = TakeAck();
  if (!st) return;
  if (pageEraseAck_) {
    if (*st != 0) {
      Red("--> 发生错误，正重写...");
      Rewrite();
      return;
    }
    pageEraseAck_ = false;
    SendBlock();  // the page's first block: the page is written again
    return;
  }
  if (*st != 0) {
    Red("--> 发生错误，正重写...");
    Rewrite();
    return;
  }
  if (!SendNextBlock()) TransferComplete();
}

void IspEngine::OnFirstLoaderAck() {
  const auto st = TakeAck();
  if (!st) return;
  if (*st != 0) {
    Red("-->  擦除xdata失败!");
    FailIspOperation();
    return;
  }
  step_ = 61;
  StartLoader();
}

void IspEngine::OnLoaderAck() {
  const auto st = TakeAck();
  if (!st) return;
  if (*st != 0) {
    Red("--> 发生错误，正重写...");
    Rewrite();
    return;
  }
  if (SendNextBlock()) return;
  Log("-->  擦除flash...");
  step_ = 5;
  SendFlashErase();
}

}  // namespace nrflash
