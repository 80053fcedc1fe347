// SPDX-License-Identifier: MIT
// The downloader box's 7-byte reports while it writes or verifies its
// target (steps 100 and 102).
#include "isp/IspEngine.h"

#include <algorithm>

namespace nrflash {

// Downloader reports: AA 04 kind st x code k, taken seven bytes at a time.
// A report that does not start AA 04 or whose check byte is wrong is not
// taken as a whole: the bytes before the next AA 04 in it are dropped and the
// count goes on from there, so one stray byte on the line (noise, a late
// handshake byte) costs at most the report it landed in.
std::optional<IspEngine::Report> IspEngine::TakeReport() {
  if (rxCount_ < static_cast<int>(kReportLength)) return std::nullopt;
  const std::span<const std::uint8_t> f(rx_.data(), kReportLength);
  if (f[0] == kReplyHeader && f[1] == 0x04 && CheckByteValid(f)) {
    rxCount_ = 0;
    return Report{f[2], f[3], f[5]};
  }
  // Resume at the next AA 04 (or at an AA in the last place, whose 04 may
  // still come); nothing of it: start afresh with the next byte.
  std::size_t next = 1;
  while (next < kReportLength &&
         !(f[next] == kReplyHeader && (next + 1 == kReportLength || f[next + 1] == 0x04)))
    ++next;
  std::copy(rx_.begin() + static_cast<std::ptrdiff_t>(next), rx_.begin() + static_cast<std::ptrdiff_t>(kReportLength),
            rx_.begin());
  rxCount_ = static_cast<int>(kReportLength - next);
  return std::nullopt;
}

// The box's reports end an operation without touching the progress bar: it
// keeps the last percent the box reported.
void IspEngine::EndByReport(IspOutcome outcome) {
  FinishIspOperation(false);
  Ended(outcome);
}

void IspEngine::OnDownloaderReport() {
  const auto report = TakeReport();
  if (!report) return;
  const auto [kind, st, code] = *report;
  auto end = [this](IspOutcome outcome) { EndByReport(outcome); };
  if (kind == kReportProgress) {
    const int percent = std::min<int>(code, 100);
    SetProgress(percent);
    effects_.Do([this, percent] { host_.PhaseProgress(IspPhase::Target, percent, 100); });
    return;
  }
  if (kind != kReportPhase) return;
  switch (code) {
    case 0x00:
      if (st == 0) {
        Log(NR_TRANSLATE_NOOP("nrflash", "--> 下载已完成，准备写入目标芯片！"));
        Log(NR_TRANSLATE_NOOP("nrflash", "--> 正在检测目标芯片..."));
      }
      break;
    case 0x01:
      if (st != 0) {
        Red(NR_TRANSLATE_NOOP("nrflash", "--> 没有检测到目标芯片， 请检查硬件连接！"));
        Red(NR_TRANSLATE_NOOP("nrflash", "--> 目标文件已下载到下载器，可用下载器进行脱机烧录！"));
        end(IspOutcome::StoredNoTarget);
      }
      break;
    case 0x02:
      if (st == 0) {
        Log(NR_TRANSLATE_NOOP("nrflash", "--> 已连接到目标芯片！"));
        Log(NR_TRANSLATE_NOOP("nrflash", "--> 正在擦除目标芯片..."));
        SetProgressRange(0, 100);
        SetProgress(0);
      } else {
        Red(NR_TRANSLATE_NOOP("nrflash", "--> 芯片型号不匹配， 请重新选择！"));
        end(IspOutcome::Failed);
      }
      break;
    case 0x03:
      if (st == 0) {
        Log(NR_TRANSLATE_NOOP("nrflash", "--> 正在写入目标芯片..."));
      } else {
        Red(NR_TRANSLATE_NOOP("nrflash", "--> 写目标芯片出错， 请重试！"));
        end(IspOutcome::Failed);
      }
      break;
    case 0x04:
      if (st == 0) {
        Log(Text::Format(NR_TRANSLATE_NOOP("nrflash", "--> 写目标芯片完成！耗时：%1秒"), {Text::Value(Elapsed())}));
        end(IspOutcome::Written);
      }
      break;
    case 0x11:
      if (st != 0) {
        Red(NR_TRANSLATE_NOOP("nrflash", "--> 目标板的电源没有断开，请断开后再重试！"));
        end(IspOutcome::Failed);
      }
      break;
    case 0x12:
      if (st != 0) RedNotice(NR_TRANSLATE_NOOP("nrflash", "--> 请给目标板上电！"));
      break;
    default:
      break;
  }
}

void IspEngine::OnDownloaderVerifyReport() {
  const auto report = TakeReport();
  if (!report) return;
  const auto [kind, st, code] = *report;
  auto end = [this](IspOutcome outcome) { EndByReport(outcome); };
  if (kind == kReportPhase) {
    if (code == 0x11 && st != 0) {
      Red(NR_TRANSLATE_NOOP("nrflash", "--> 目标板的电源没有断开，请断开后再重试！"));
      end(IspOutcome::Failed);
    } else if (code == 0x12 && st != 0) {
      RedNotice(NR_TRANSLATE_NOOP("nrflash", "--> 请给目标板上电！"));
    }
    return;
  }
  if (kind != kReportVerify) return;
  switch (code) {
    case 0:
      Log(Text::Format(NR_TRANSLATE_NOOP("nrflash", "--> 目标文件校验码和芯片程序校验码一致，校验成功！耗时：%1秒！"),
                      {Text::Value(Elapsed())}));
      end(IspOutcome::VerifyEqual);
      break;
    case 1:
      Red(NR_TRANSLATE_NOOP("nrflash", "--> 目标文件校验码和芯片程序校验码不一致， 校验失败！"));
      end(IspOutcome::VerifyDiffers);
      break;
    case 2:
      Red(NR_TRANSLATE_NOOP("nrflash", "--> 没有检测到目标芯片,请检查硬件连接！"));
      end(IspOutcome::Failed);
      break;
    case 3:
      Red(NR_TRANSLATE_NOOP("nrflash", "--> 芯片型号不匹配，请重新选择！"));
      end(IspOutcome::Failed);
      break;
    case 4:
      Log(NR_TRANSLATE_NOOP("nrflash", "--> 已连接到目标芯片，正在校验..."));
      break;
    default:
      break;
  }
}

}  // namespace nrflash
