// SPDX-License-Identifier: MIT
// The serial-number counter of a production run, kept in a file so that no
// number is ever given twice: a number is stored as taken (the file then
// holds the one after it, written whole and flushed to the disk with its
// folder) before it is handed out. A run that is killed at any moment
// leaves the file naming a number no chip has; the worst it costs is one
// number never used.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "isp/SerialNumbers.h"

namespace nrflash {

class SerialCounterFile {
 public:
  struct Opened {
    std::unique_ptr<SerialCounterFile> counter;  // null: `error` says why
    bool created = false;  // there was no file: it starts at `start`
    std::string error;     // names the file
  };
  // Reads the counter at `path` (UTF-8), or makes it at `start` when there
  // is none or `reset` says to. A file that cannot be read or written, or
  // is damaged, is an error: it is never started again by itself.
  static Opened Open(const std::string& path, std::uint64_t start, std::uint64_t step, bool reset);

  // The next number, stored as taken before it is returned; nullopt with
  // `error` when it cannot be stored or none is left.
  std::optional<std::uint64_t> Take(std::string* error);
  // A chip's number and its own image: the next number, stored as taken,
  // written into a copy of `image` at `layout`. Without a number (it does
  // not fit the layout, or cannot be stored) `error` says why.
  struct ChipSerial {
    std::optional<std::uint64_t> number;
    ImagePtr image;
    std::string error;
  };
  ChipSerial TakeFor(const FirmwareImage& image, const SerialLayout& layout);
  // The number Take gives next.
  std::uint64_t Next() const { return next_; }
  const std::string& Path() const { return path_; }

 private:
  SerialCounterFile(std::string path, std::uint64_t next, std::uint64_t step);
  bool Store(std::uint64_t next, std::string* error) const;

  std::string path_;
  std::uint64_t next_;
  std::uint64_t step_;
};

}  // namespace nrflash
