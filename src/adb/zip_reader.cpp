#include "adb/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <functional>

namespace ta {
namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr size_t kEndSize = 22;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;
constexpr size_t kMaxComment = 0xFFFF;
constexpr size_t kChunk = 64 * 1024;

uint16_t le16(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return static_cast<uint16_t>(u[0] | (u[1] << 8));
}

uint32_t le32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return static_cast<uint32_t>(u[0]) | static_cast<uint32_t>(u[1]) << 8 |
         static_cast<uint32_t>(u[2]) << 16 | static_cast<uint32_t>(u[3]) << 24;
}

// Entry names come from the archive and end up in the log: no control characters there.
std::string printableName(std::string_view name) {
  std::string out(name.substr(0, 200));
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return out;
}

// An entry's flaw: its fault and its words ("size mismatch").
struct Flaw {
  Fault fault;
  const char* why;
};

constexpr Flaw kEncrypted{Fault::ZipEntryEncrypted, "encrypted entries are not supported"};
constexpr Flaw kSizeMismatch{Fault::ZipEntrySize, "size mismatch"};
constexpr Flaw kCRCMismatch{Fault::ZipEntryCRC, "CRC mismatch"};
constexpr Flaw kAfterEnd{Fault::ZipEntryAfterEnd, "data after the end of the deflate stream"};
constexpr Flaw kBadData{Fault::ZipEntryBadData, "bad compressed data"};
constexpr Flaw kCutData{Fault::ZipEntryCutData, "truncated compressed data"};
constexpr Flaw kBadHeader{Fault::ZipEntryBadHeader, "bad local header"};
constexpr Flaw kTruncated{Fault::ZipEntryTruncated, "truncated"};

Error corrupt(const ZipReader::Entry& e, std::string_view why, Fault fault, long long code = 0) {
  std::string name = printableName(e.name);
  return Error{"corrupt entry " + name + ": " + std::string(why), fault, code, std::move(name)};
}

Error corrupt(const ZipReader::Entry& e, const Flaw& flaw) {
  return corrupt(e, flaw.why, flaw.fault);
}

const Error kNotRead{"cannot read the archive", Fault::ZipNotRead};
const Error kNotZip{"not a ZIP archive", Fault::ZipNotZip};
const Error kBadDirectory{"corrupt ZIP archive: bad central directory", Fault::ZipBadDirectory};
const Error kZip64{"ZIP64 archives are not supported", Fault::ZipZip64};

// Owns a zlib inflate stream for raw deflate data.
class Inflater {
 public:
  Inflater() { ok_ = inflateInit2(&z_, -MAX_WBITS) == Z_OK; }
  ~Inflater() {
    if (ok_) inflateEnd(&z_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  bool ok() const { return ok_; }
  z_stream& stream() { return z_; }

 private:
  z_stream z_{};
  bool ok_ = false;
};

// Only what the reader can take: stored or deflated, not encrypted, a stored entry's two sizes
// alike.
Status checkSupported(const ZipReader::Entry& e) {
  if (e.flags & 0x0001) return corrupt(e, kEncrypted);
  if (e.method != 0 && e.method != 8) {
    return corrupt(e, "unsupported compression method " + std::to_string(e.method),
                   Fault::ZipEntryMethod, e.method);
  }
  if (e.method == 0 && e.compressedSize != e.size) return corrupt(e, kSizeMismatch);
  return {};
}

// Passes an entry's uncompressed bytes on to the caller's sink, counting them and computing their
// CRC-32, so the whole can be checked against the central directory at the end.
class CheckedOutput {
 public:
  CheckedOutput(const ZipReader::Entry& e, const ZipReader::Sink& sink) : e_(e), sink_(sink) {}

  Status operator()(const char* data, size_t size) {
    produced_ += size;
    if (produced_ > e_.size) return corrupt(e_, kSizeMismatch);
    crc_ = static_cast<uint32_t>(
        crc32(crc_, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(size)));
    return sink_(data, size);
  }

  // After the last byte.
  Status finish() const {
    if (produced_ != e_.size) return corrupt(e_, kSizeMismatch);
    if (crc_ != e_.crc32) return corrupt(e_, kCRCMismatch);
    return {};
  }

 private:
  const ZipReader::Entry& e_;
  const ZipReader::Sink& sink_;
  uint32_t crc_ = static_cast<uint32_t>(crc32(0, nullptr, 0));
  uint64_t produced_ = 0;
};

// Inflates a deflated entry's data, fed chunk by chunk as it is read, into `out`.
class EntryInflater {
 public:
  EntryInflater(const ZipReader::Entry& e, CheckedOutput& out) : e_(e), out_(out) {}
  bool ok() const { return inflater_.ok(); }

  Status feed(const char* data, size_t size) {
    if (ended_) return corrupt(e_, kAfterEnd);
    z_stream& z = inflater_.stream();
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = static_cast<uInt>(size);
    // Until this chunk is used up, and on while a full output buffer may hide more output.
    do {
      z.next_out = reinterpret_cast<Bytef*>(buf_.data());
      z.avail_out = static_cast<uInt>(buf_.size());
      const uInt inBefore = z.avail_in;
      const int rc = inflate(&z, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) {
        ended_ = true;
      } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
        return corrupt(e_, kBadData);
      }
      const size_t made = buf_.size() - z.avail_out;
      if (made == 0 && z.avail_in > 0 && z.avail_in == inBefore && !ended_) {
        return corrupt(e_, kBadData);  // no progress with input and room left
      }
      if (made > 0) {
        if (Status s = out_(buf_.data(), made)) return s;
      }
    } while (!ended_ && (z.avail_in > 0 || z.avail_out == 0));
    if (ended_ && z.avail_in > 0) return corrupt(e_, kAfterEnd);
    return {};
  }

  // After the last chunk: the deflate stream must have come to its end.
  Status finish() const {
    if (!ended_) return corrupt(e_, kCutData);
    return {};
  }

 private:
  const ZipReader::Entry& e_;
  CheckedOutput& out_;
  Inflater inflater_;
  std::vector<char> buf_ = std::vector<char>(kChunk);
  bool ended_ = false;
};

}  // namespace

std::string_view ZipReader::lastElement(std::string_view name) {
  const size_t cut = name.find_last_of("/\\");
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

Result<std::unique_ptr<ZipReader>> ZipReader::open(Source source) {
  if (!source.readAt) return kNotRead;
  std::unique_ptr<ZipReader> zip(new ZipReader());
  zip->fileSize_ = source.size;
  zip->source_ = std::move(source);
  if (Status s = zip->readCentralDirectory()) return *s;
  return zip;
}

bool ZipReader::readAt(uint64_t offset, char* buf, size_t size) {
  if (offset > fileSize_ || size > fileSize_ - offset) return false;
  return size == 0 || source_.readAt(offset, buf, size);
}

Result<ZipReader::Directory> ZipReader::readEndRecord() {
  if (fileSize_ < kEndSize) return kNotZip;
  // The end record sits in the last 22 bytes plus at most a 64 KiB comment. Scanning back
  // from the end, the first signature whose comment length reaches exactly to the end of the
  // file is the record; a signature inside the comment cannot fit that way.
  const size_t tailSize =
      static_cast<size_t>(std::min<uint64_t>(fileSize_, kEndSize + kMaxComment));
  const uint64_t tailStart = fileSize_ - tailSize;
  std::vector<char> tail(tailSize);
  if (!readAt(tailStart, tail.data(), tailSize)) return kNotRead;
  const char* end = nullptr;
  for (size_t pos = tailSize - kEndSize + 1; pos-- > 0;) {
    const char* p = tail.data() + pos;
    if (le32(p) == kEndSignature && pos + kEndSize + le16(p + 20) == tailSize) {
      end = p;
      break;
    }
  }
  if (end == nullptr) return kNotZip;
  const uint64_t endOffset = tailStart + static_cast<uint64_t>(end - tail.data());

  const uint16_t disk = le16(end + 4), directoryDisk = le16(end + 6);
  const uint16_t diskEntries = le16(end + 8), count = le16(end + 10);
  const uint32_t directorySize = le32(end + 12), directoryOffset = le32(end + 16);
  // ZIP64 marks these fields with all ones; an archive we need never has that many bytes.
  if (count == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF) {
    return kZip64;
  }
  if (disk != 0 || directoryDisk != 0 || diskEntries != count) {
    return Error{"multi-part ZIP archives are not supported", Fault::ZipMultiPart};
  }
  if (uint64_t{directoryOffset} + directorySize > endOffset) return kBadDirectory;
  return Directory{directoryOffset, uint64_t{directoryOffset} + directorySize, count};
}

Status ZipReader::readCentralDirectory() {
  const Result<Directory> directory = readEndRecord();
  if (!directory) return directory.error();
  const Directory& d = directory.value();
  directoryOffset_ = d.offset;

  // One header at a time: the directory is never read whole.
  uint64_t at = d.offset;
  entries_.reserve(d.count);
  for (uint16_t i = 0; i < d.count; ++i) {
    char h[kCentralSize];
    if (at + kCentralSize > d.end || !readAt(at, h, kCentralSize) || le32(h) != kCentralSignature) {
      return kBadDirectory;
    }
    const uint16_t nameLength = le16(h + 28), extraLength = le16(h + 30);
    const uint16_t commentLength = le16(h + 32);
    const uint64_t next = at + kCentralSize + nameLength + extraLength + commentLength;
    if (next > d.end) return kBadDirectory;
    Entry e;
    e.flags = le16(h + 8);
    e.method = le16(h + 10);
    e.crc32 = le32(h + 16);
    e.compressedSize = le32(h + 20);
    e.size = le32(h + 24);
    e.localHeaderOffset = le32(h + 42);
    if (e.compressedSize == 0xFFFFFFFF || e.size == 0xFFFFFFFF ||
        e.localHeaderOffset == 0xFFFFFFFF) {
      return kZip64;
    }
    e.name.resize(nameLength);
    if (!readAt(at + kCentralSize, e.name.data(), nameLength)) return kBadDirectory;
    entries_.push_back(std::move(e));
    at = next;
  }
  return {};
}

Result<uint64_t> ZipReader::dataStart(const Entry& e) {
  char local[kLocalSize];
  if (!readAt(e.localHeaderOffset, local, kLocalSize) || le32(local) != kLocalSignature) {
    return corrupt(e, kBadHeader);
  }
  // Sizes and CRC come from the central directory: with a data descriptor (flag bit 3) the
  // local header holds zeros, and the descriptor after the data is not needed.
  const uint64_t start =
      uint64_t{e.localHeaderOffset} + kLocalSize + le16(local + 26) + le16(local + 28);
  if (start + e.compressedSize > directoryOffset_) return corrupt(e, kTruncated);
  return start;
}

Status ZipReader::readData(const Entry& e, uint64_t at, const Sink& chunk) {
  std::vector<char> in(kChunk);
  for (uint64_t remaining = e.compressedSize; remaining > 0;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(remaining, kChunk));
    if (!readAt(at, in.data(), n)) return corrupt(e, kTruncated);
    at += n;
    remaining -= n;
    if (Status s = chunk(in.data(), n)) return s;
  }
  return {};
}

Status ZipReader::extract(const Entry& e, const Sink& sink) {
  if (Status s = checkSupported(e)) return s;
  const Result<uint64_t> start = dataStart(e);
  if (!start) return start.error();
  CheckedOutput out(e, sink);
  if (e.method == 0) {
    if (Status s = readData(e, start.value(), std::ref(out))) return s;
    return out.finish();
  }
  EntryInflater inflater(e, out);
  if (!inflater.ok()) return Error{"cannot start decompression", Fault::ZipNoInflater};
  const auto feed = [&inflater](const char* data, size_t size) {
    return inflater.feed(data, size);
  };
  if (Status s = readData(e, start.value(), feed)) return s;
  if (Status s = inflater.finish()) return s;
  return out.finish();
}

}  // namespace ta
