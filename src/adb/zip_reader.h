// A small reader for the ZIP archives we download: stored and deflated entries, read straight
// from the file and streamed to a sink in chunks, with each entry's size and CRC-32 checked.
// ZIP64, multi-part and encrypted archives are refused. Portable.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace ta {

class ZipReader {
 public:
  struct Entry {
    std::string name;  // as stored; "/" or "\" between folders
    uint16_t flags = 0;
    uint16_t method = 0;  // 0 stored, 8 deflated
    uint32_t crc32 = 0;
    uint32_t compressedSize = 0;
    uint32_t size = 0;
    uint32_t localHeaderOffset = 0;
  };

  // Receives an entry's bytes in order; an error stops the extraction and is returned as is.
  using Sink = std::function<Status(const char* data, size_t size)>;

  // Where the archive's bytes come from: its size, and a read of exactly `size` bytes at
  // `offset` that returns false when it cannot give them all.
  struct Source {
    uint64_t size = 0;
    std::function<bool(uint64_t offset, char* buf, size_t size)> readAt;
  };

  // Opens the archive read through `source` (a file open elsewhere) and reads its central
  // directory (names and sizes only).
  static Result<std::unique_ptr<ZipReader>> open(Source source);

  // Entries in the order of the central directory.
  const std::vector<Entry>& entries() const { return entries_; }

  // Streams the entry's uncompressed bytes to `sink`. The whole entry is checked against the
  // central directory's size and CRC-32; a mismatch is an error after the last chunk.
  Status extract(const Entry& entry, const Sink& sink);

  // The text after the last "/" or "\" of an entry name.
  static std::string_view lastElement(std::string_view name);

 private:
  // Where the central directory lies, from the end record.
  struct Directory {
    uint64_t offset = 0;
    uint64_t end = 0;
    uint16_t count = 0;
  };

  ZipReader() = default;
  Result<Directory> readEndRecord();
  Status readCentralDirectory();
  bool readAt(uint64_t offset, char* buf, size_t size);
  // Where an entry's data begins, after its local header.
  Result<uint64_t> dataStart(const Entry& e);
  // Hands the entry's data as stored in the archive to `chunk`, from `at`, 64 KiB at a time.
  Status readData(const Entry& e, uint64_t at, const Sink& chunk);

  Source source_;
  uint64_t fileSize_ = 0;
  uint64_t directoryOffset_ = 0;  // where entry data must end
  std::vector<Entry> entries_;
};

}  // namespace ta
