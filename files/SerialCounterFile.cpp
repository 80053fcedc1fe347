// SPDX-License-Identifier: MIT
#include "files/SerialCounterFile.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

#include "core/Utf8Path.h"
#include "files/AtomicFile.h"
#include "isp/SerialCounterState.h"

namespace nrflash {

// Hands out serial numbers from a counter file. Open is the way to get a counter: it reads or
// starts the number and writes it back before returning the object. Take then stores the following
// number before it gives out the current one, and TakeFor adds the step of putting that number
// into a chip's image. next_ in memory moves on only after a successful Store.
SerialCounterFile::SerialCounterFile(std::string path, std::uint64_t next, std::uint64_t step)
    : path_(std::move(path)), next_(next), step_(step) {}

bool SerialCounterFile::Store(std::uint64_t next, std::string* error) const {
  const AtomicWriteResult w = WriteFileAtomically(path_, SerialCounterText(next));
  if (!w.written && error != nullptr) *error = "cannot write the serial counter " + path_ + ": " + w.error;
  return w.written;
}

SerialCounterFile::Opened SerialCounterFile::Open(const std::string& path, std::uint64_t start, std::uint64_t step,
                                                  bool reset) {
  Opened o;
  const std::filesystem::path file = PathFromUtf8(path);
  std::error_code ec;
  const bool exists = std::filesystem::exists(file, ec);
  // A failed check is not taken for a missing file; that would start again at `start` and could
  // repeat numbers already used.
  if (ec) {
    o.error = "cannot read the serial counter " + path + ": " + ec.message();
    return o;
  }
  std::uint64_t next = start;
  if (exists && !reset) {
    if (std::filesystem::is_directory(file, ec)) {
      o.error = "cannot read the serial counter " + path + ": " + std::generic_category().message(EISDIR);
      return o;
    }
    // Cleared so that an old error is not reported if opening fails without setting errno; EIO
    // stands in then.
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) {
      o.error = "cannot read the serial counter " + path + ": " + std::generic_category().message(errno ? errno : EIO);
      return o;
    }
    std::stringstream text;
    text << in.rdbuf();
    if (in.bad()) {
      o.error = "cannot read the serial counter " + path + ": " + std::generic_category().message(EIO);
      return o;
    }
    const std::optional<std::uint64_t> stored = ParseSerialCounter(text.str());
    if (!stored) {
      o.error = "the serial counter " + path +
                " is damaged; nothing was programmed (--serial-reset starts it again at --serial-start)";
      return o;
    }
    next = *stored;
  }
  std::unique_ptr<SerialCounterFile> counter(new SerialCounterFile(path, next, step));
  // Written back now: a counter that cannot be stored stops the run before
  // any chip, not at the first one.
  if (!counter->Store(next, &o.error)) return o;
  // Stays false when a reset overwrites an existing file.
  o.created = !exists;
  o.counter = std::move(counter);
  return o;
}

SerialCounterFile::ChipSerial SerialCounterFile::TakeFor(const FirmwareImage& image, const SerialLayout& layout) {
  ChipSerial chip;
  // Encoded before Take, so a number that does not fit the layout is refused without being used up
  // or touching the file.
  const auto encoded = EncodeSerial(next_, layout.width, layout.format);
  if (!encoded) {
    chip.error = "serial number " + std::to_string(next_) + " does not fit " + std::to_string(layout.width) +
                 (layout.width == 1 ? " byte as " : " bytes as ") + SerialFormatName(layout.format);
    return chip;
  }
  chip.number = Take(&chip.error);
  if (chip.number) chip.image = ImageWithSerial(image, layout, *encoded);
  return chip;
}

std::optional<std::uint64_t> SerialCounterFile::Take(std::string* error) {
  const std::uint64_t value = next_;
  // Compares without adding, since the sum could wrap round to small numbers. With a step of 1 and
  // the largest 64-bit value as next, 1 > 0 holds and the call is refused.
  if (step_ > std::numeric_limits<std::uint64_t>::max() - value) {
    if (error != nullptr) *error = "no serial number is left after " + std::to_string(value);
    return std::nullopt;
  }
  // With next 100 and step 5 the file gets 105 first, then 100 is returned. If storing fails,
  // next_ stays at 100 and the following call tries it again.
  if (!Store(value + step_, error)) return std::nullopt;
  next_ = value + step_;
  return value;
}

}  // namespace nrflash
