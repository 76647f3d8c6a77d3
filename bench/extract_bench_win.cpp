// Extraction of adb's three files from a Platform-Tools-sized archive (about 15 MiB): the
// program's unpacking of a downloaded archive (unpackADBSet: read through the open temporary
// file, all or nothing into a folder), against zlib inflating the same three entries from the
// same open file into memory; and, for information, against the same inflating followed by the
// program's durable writes of the three files. Alternating rounds; the first round is not counted.
// Usage: bench_extract.exe [rounds]
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "adb/adb_set.h"
#include "adb/provisioning_win.h"
#include "adb/zip_reader.h"
#include "bench/bench_stats.h"
#include "platform/files_win.h"
#include "test_support/fresh_folder_win.h"
#include "test_support/zip_builder.h"

using namespace ta::bench;

namespace {

// Bytes that deflate to about half their size, like executable code: each byte either repeats
// one from 64 bytes back or is drawn from 16 values.
std::string codeLike(size_t size, uint32_t seed) {
  std::string s(size, '\0');
  uint32_t x = seed;
  for (size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s[i] = (i >= 64 && (x & 0x100)) ? s[i - 64] : static_cast<char>(0x40 + (x & 0x0F));
  }
  return s;
}

// What is done with an inflated entry (its index and bytes); false when that failed.
using Keep = bool (*)(const std::string& folder, size_t i, const std::vector<unsigned char>& out);

bool keepNothing(const std::string&, size_t, const std::vector<unsigned char>&) { return true; }

// The program's way of putting a file in place (a temporary written through to the disk, then
// moved over the name), for the second floor: what the disk alone costs.
bool keepDurably(const std::string& folder, size_t i, const std::vector<unsigned char>& out) {
  const std::string name(ta::kADBFiles[i % ta::kADBFiles.size()]);
  ta::Result<ta::TempFile> file = ta::TempFile::create(folder, name + ".*.part");
  return file && !file.value().write(reinterpret_cast<const char*>(out.data()), out.size()) &&
         !file.value().keepAs(ta::joinPath(folder, name));
}

// The floor: each entry's compressed bytes read from the file and inflated into memory, then
// handed to `keep`.
bool inflateToMemory(const ta::TempFile& archive, const std::vector<ta::ZipReader::Entry>& entries,
                     const std::string& folder = {}, Keep keep = keepNothing) {
  size_t index = 0;
  for (const ta::ZipReader::Entry& e : entries) {
    unsigned char head[30];
    if (!archive.readAt(e.localHeaderOffset, reinterpret_cast<char*>(head), sizeof head))
      return false;
    const unsigned skip = (head[26] | head[27] << 8) + (head[28] | head[29] << 8);
    std::vector<unsigned char> packed(e.compressedSize), out(e.size);
    if (!archive.readAt(e.localHeaderOffset + sizeof head + skip,
                        reinterpret_cast<char*>(packed.data()), packed.size()))
      return false;
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
    z.next_in = packed.data();
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    if (rc != Z_STREAM_END || z.total_out != e.size || !keep(folder, index++, out)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 9;
  ta::test::FreshFolder folder;
  // As downloaded: a temporary file, open and marked for deletion, read through its handle.
  ta::Result<ta::TempFile> download = ta::TempFile::create(folder.path(), ta::kADBArchivePattern);
  if (!download) return 1;
  const ta::TempFile& archive = download.value();
  {
    std::vector<ta::test::ZipEntryInput> entries = {
        {"platform-tools/adb.exe", codeLike(6 << 20, 1)},
        {"platform-tools/AdbWinApi.dll", codeLike(96 << 10, 2)},
        {"platform-tools/AdbWinUsbApi.dll", codeLike(72 << 10, 3)},
    };
    // The rest of the archive: other tools, which extraction passes over.
    for (int i = 0; i < 6; ++i)
      entries.push_back({"platform-tools/tool" + std::to_string(i) + ".exe",
                         codeLike((37 << 20) / 10, 10 + static_cast<uint32_t>(i))});
    const std::string bytes = ta::test::buildZip(entries);
    if (download.value().write(bytes.data(), bytes.size())) return 1;
  }
  const ta::Result<uint64_t> size = archive.size();
  if (!size) return 1;
  std::vector<ta::ZipReader::Entry> wanted;
  {
    auto reader = ta::ZipReader::open(ta::ZipReader::Source{
        size.value(),
        [&archive](uint64_t at, char* buf, size_t n) { return archive.readAt(at, buf, n); }});
    if (!reader) return 1;
    for (const auto& e : reader.value()->entries())
      if (e.name.find("/Adb") != std::string::npos || e.name.ends_with("/adb.exe"))
        wanted.push_back(e);
  }
  std::printf("archive %.1f MiB, %zu entries wanted\n", size.value() / 1048576.0, wanted.size());

  std::vector<double> subject, floor, durable;
  int failures = 0;
  for (int i = 0; i <= rounds; ++i) {
    const std::string out = ta::joinPath(folder.path(), "out" + std::to_string(i));
    if (ta::createFolders(out)) return 1;
    auto t0 = Clock::now();
    if (ta::Status s = ta::unpackADBSet(archive, out)) {
      std::fprintf(stderr, "extraction failed: %s\n", s->text.c_str());
      ++failures;
    } else if (i > 0) {
      subject.push_back(msSince(t0));
    }
    t0 = Clock::now();
    if (!inflateToMemory(archive, wanted)) {
      ++failures;
    } else if (i > 0) {
      floor.push_back(msSince(t0));
    }
    for (std::string_view name : ta::kADBFiles) ta::deleteFile(ta::joinPath(out, name));
    t0 = Clock::now();
    if (!inflateToMemory(archive, wanted, out, keepDurably)) {
      ++failures;
    } else if (i > 0) {
      durable.push_back(msSince(t0));
    }
    for (std::string_view name : ta::kADBFiles) ta::deleteFile(ta::joinPath(out, name));
  }
  const double s = median(subject), f = median(floor);
  printRow("extraction of the three adb files (15 MiB archive)", fmt("%.1f ms", s),
           fmt("%.1f ms", f), fmt("%.2fx", s / f), "<= 1.3x", failures == 0 && s / f <= 1.3);
  // The program writes each file through to the disk before it takes the name (a power cut
  // cannot leave a short adb.exe); on a disk busy with other work that flush is most of the gap.
  const double d = median(durable);
  printRow("  against the floor that also puts the files in place as the program does (info)",
           fmt("%.1f ms", s), fmt("%.1f ms", d), fmt("%.2fx", s / d), "-", true);
  return failures ? 1 : 0;
}
