/*
 * Assembles ZIP archives in a string, and gives tests files and scratch folders named in UTF-8.
 * buildZip goes over the entries once and fills two buffers, one with local headers and data, one
 * with the directory records, then joins them and adds the end record. The file functions and
 * ScratchFolder exchange names as UTF-8 strings and turn them into paths through utf8Path.
 */
#include "test_support/zip_builder.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace ta::test {
namespace {

// Little-endian, as ZIP fields are. Bits above the low 16 are dropped.
void put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// Low half first: 0x04034b50 comes out as the bytes 50 4B 03 04.
void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

std::string rawDeflate(const std::string& data) {
  z_stream z{};
  // Negative window bits make zlib write a bare deflate stream, without its own header and
  // checksum, which is what ZIP method 8 holds.
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // The bound depends on the parameters set just above. It leaves room for the worst case, so a
  // single deflate call with Z_FINISH can complete the stream.
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A path made from plain chars would be read in the system's narrow encoding on Windows; char8_t
// marks the bytes as UTF-8.
std::filesystem::path utf8Path(const std::string& s) {
  return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

}  // namespace

std::string buildZip(const std::vector<ZipEntryInput>& entries, const std::string& comment) {
  std::string body, directory;
  for (const ZipEntryInput& e : entries) {
    const std::string stored = e.deflate ? rawDeflate(e.data) : e.data;
    // The CRC covers the uncompressed data, whichever method stores it.
    const uint32_t realCrc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
    const uint32_t crc = e.crcOverride.value_or(realCrc);
    const uint32_t flags = e.dataDescriptor ? 0x0008 : 0;
    const uint32_t method = e.deflate ? 8 : 0;
    // Taken before the local header is appended. The body opens the archive, so its length so far
    // is the entry's offset.
    const uint32_t offset = static_cast<uint32_t>(body.size());

    put32(body, 0x04034b50);
    put16(body, 20);
    put16(body, flags);
    put16(body, method);
    put32(body, 0);  // time and date
    put32(body, e.dataDescriptor ? 0 : crc);
    put32(body, e.dataDescriptor ? 0 : static_cast<uint32_t>(stored.size()));
    put32(body, e.dataDescriptor ? 0 : static_cast<uint32_t>(e.data.size()));
    put16(body, static_cast<uint32_t>(e.name.size()));
    put16(body, 0);
    body += e.name;
    body += stored;
    // Holds the same CRC and sizes as the directory record, so an overridden CRC reads alike in
    // both.
    if (e.dataDescriptor) {
      put32(body, 0x08074b50);
      put32(body, crc);
      put32(body, static_cast<uint32_t>(stored.size()));
      put32(body, static_cast<uint32_t>(e.data.size()));
    }

    put32(directory, 0x02014b50);
    put16(directory, 20);
    put16(directory, 20);
    put16(directory, flags);
    put16(directory, method);
    put32(directory, 0);
    put32(directory, crc);
    put32(directory, static_cast<uint32_t>(stored.size()));
    put32(directory, static_cast<uint32_t>(e.data.size()));
    put16(directory, static_cast<uint32_t>(e.name.size()));
    put16(directory, 0);  // extra
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    put32(directory, 0);  // external attributes
    put32(directory, offset);
    directory += e.name;
  }
  std::string out = body + directory;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<uint32_t>(entries.size()));
  put16(out, static_cast<uint32_t>(entries.size()));
  put32(out, static_cast<uint32_t>(directory.size()));
  // The directory follows the body directly, so the body's length is the directory's offset.
  put32(out, static_cast<uint32_t>(body.size()));
  put16(out, static_cast<uint32_t>(comment.size()));
  out += comment;
  return out;
}

bool writeFileUTF8(const std::string& path, const std::string& bytes) {
  std::ofstream f(utf8Path(path), std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Buffered bytes may reach the disk only here, so the stream's state is read after closing.
  f.close();
  return !f.fail();
}

std::optional<std::string> readFileUTF8(const std::string& path) {
  std::ifstream f(utf8Path(path), std::ios::binary);
  // An empty file that opens gives an empty string, not nullopt.
  if (!f) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(f), {});
}

ScratchFolder::ScratchFolder() {
  std::random_device seed;
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  for (int attempt = 0; attempt < 100; ++attempt) {
    path_ = base / utf8Path("ta-formats-\xD0\xBF\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0-" +
                            std::to_string(seed()));
    // True only when the folder was newly made: a name already taken leads to another attempt with
    // a new number.
    if (std::filesystem::create_directories(path_, ec)) return;
  }
  // Whatever uses the folder fails from here on; the cause is said once.
  std::fprintf(stderr, "cannot create a scratch folder: %s\n", ec.message().c_str());
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchFolder::utf8() const {
  const std::u8string s = path_.u8string();
  return std::string(s.begin(), s.end());
}

std::string ScratchFolder::file(const std::string& name) const {
  const std::u8string s = (path_ / utf8Path(name)).u8string();
  return std::string(s.begin(), s.end());
}

std::vector<std::string> ScratchFolder::list() const {
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(path_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::u8string s = it->path().filename().u8string();
    names.emplace_back(s.begin(), s.end());
  }
  if (ec) std::fprintf(stderr, "cannot list a scratch folder: %s\n", ec.message().c_str());
  // Directory iteration has no specified order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace ta::test
