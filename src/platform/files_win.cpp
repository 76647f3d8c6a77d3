#include "platform/files_win.h"

#include <algorithm>
#include <random>
#include <vector>

#include "platform/system_codes.h"
#include "platform/text_win.h"

namespace ta {

static_assert(code::kFileNotFound == ERROR_FILE_NOT_FOUND);
static_assert(code::kPathNotFound == ERROR_PATH_NOT_FOUND);
static_assert(code::kAccessDenied == ERROR_ACCESS_DENIED);
static_assert(code::kBadFormat == ERROR_BAD_FORMAT);
static_assert(code::kHandleDiskFull == ERROR_HANDLE_DISK_FULL);
static_assert(code::kDiskFull == ERROR_DISK_FULL);
static_assert(code::kModNotFound == ERROR_MOD_NOT_FOUND);
static_assert(code::kBadExeFormat == ERROR_BAD_EXE_FORMAT);
static_assert(code::kInvalidExeSignature == ERROR_INVALID_EXE_SIGNATURE);
static_assert(code::kExeMachineTypeMismatch == ERROR_EXE_MACHINE_TYPE_MISMATCH);
// ERROR_VIRUS_INFECTED (225) and ERROR_VIRUS_DELETED (226) are not in MinGW's headers.

namespace {

// "<what> <path><after>: <the system's reason>".
Error fileError(Fault fault, std::string_view what, const std::string& path, DWORD code,
                std::string_view after = {}) {
  std::string reason = systemErrorText(code, path);
  return Error{std::string(what) + " " + path + std::string(after) + ": " + reason, fault, code,
               path, std::move(reason)};
}

// A random name part of 12 lower-case letters and digits (62 bits).
std::string randomPart() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device rd;
  std::uniform_int_distribution<int> pick(0, 35);
  std::string out(12, '0');
  for (char& c : out) c = kAlphabet[pick(rd)];
  return out;
}

// Another process holds the file, for a while as a rule (a scanner that opened it just now).
bool inUse(DWORD err) {
  return err == ERROR_SHARING_VIOLATION || err == ERROR_ACCESS_DENIED ||
         err == ERROR_LOCK_VIOLATION;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Sets or clears the file's delete disposition: with it set, the file is deleted when its last
// handle closes, whoever closes it (the system, at the end of the process, included).
bool setDeleteDisposition(HANDLE file, bool deleteOnClose) {
  FILE_DISPOSITION_INFO info{};
  info.DeleteFile = deleteOnClose ? TRUE : FALSE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &info, sizeof info) != 0;
}

}  // namespace

Result<std::string> tempDirectory() {
  wchar_t buf[MAX_PATH + 2];
  const DWORD n = GetTempPathW(MAX_PATH + 2, buf);
  if (n == 0 || n > MAX_PATH + 1) {
    const DWORD err = GetLastError();
    std::string reason = systemErrorText(err);
    return Error{"temporary folder: " + reason, Fault::TempFolderUnknown, err, {}, reason};
  }
  std::string dir = narrow(std::wstring_view(buf, n));
  while (dir.size() > 3 && isSeparator(dir.back())) dir.pop_back();  // keep "C:\"
  return dir;
}

Result<std::string> executablePath() {
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return Error{"program path: " + systemErrorText(GetLastError())};
    if (n < buf.size()) return narrow(std::wstring_view(buf.data(), n));
    if (buf.size() >= 32768) return Error{"program path: too long"};
    buf.resize(buf.size() * 2);
  }
}

std::string parentFolder(std::string_view path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

std::string joinPath(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && !isSeparator(out.back())) out += '\\';
  out += name;
  return out;
}

bool pathExists(const std::string& path) {
  return GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

Status createFolders(const std::string& folder) {
  // Each prefix that ends before a separator is a parent; the drive ("C:") and the "\\server\"
  // part of a UNC path fail to create and are passed over, only the last step must succeed.
  for (size_t i = 1; i <= folder.size(); ++i) {
    if (i < folder.size() && !isSeparator(folder[i])) continue;
    if (isSeparator(folder[i - 1])) continue;
    const std::wstring part = widen(std::string_view(folder).substr(0, i));
    if (CreateDirectoryW(part.c_str(), nullptr)) continue;
    const DWORD err = GetLastError();
    const DWORD attrs = GetFileAttributesW(part.c_str());
    const bool isFolder = attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
    if (i == folder.size() && !isFolder)
      return fileError(Fault::FolderNotCreated, "cannot create folder", folder, err);
  }
  return {};
}

bool deleteFile(const std::string& path) { return DeleteFileW(widen(path).c_str()) != 0; }

Result<std::string> readFileStart(const std::string& path, size_t size) {
  const UniqueFile file(CreateFileW(widen(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return fileError(Fault::FileNotRead, "cannot read", path, GetLastError());
  std::string out(size, '\0');
  size_t got = 0;
  while (got < size) {
    DWORD n = 0;
    const DWORD part = static_cast<DWORD>(std::min<size_t>(size - got, 1u << 20));
    if (!ReadFile(file.get(), out.data() + got, part, &n, nullptr))
      return fileError(Fault::FileNotRead, "cannot read", path, GetLastError());
    if (n == 0) break;
    got += n;
  }
  out.resize(got);
  return out;
}

Status moveIntoPlace(const std::string& from, const std::string& to,
                     std::chrono::milliseconds bound) {
  using Clock = std::chrono::steady_clock;
  const std::wstring source = widen(from), target = widen(to);
  const Clock::time_point giveUp = Clock::now() + bound;
  std::chrono::milliseconds pause{10};
  for (;;) {
    if (MoveFileExW(source.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return {};
    const DWORD err = GetLastError();
    const Clock::time_point now = Clock::now();
    if (!inUse(err)) return fileError(Fault::FileNotPlaced, "cannot move", to, err, " into place");
    if (now >= giveUp) {
      const long long seconds = std::chrono::ceil<std::chrono::seconds>(bound).count();
      std::string reason = systemErrorText(err);
      return Error{"cannot move " + to + " into place: " + reason + " (still in use after " +
                       std::to_string(seconds) + " s)",
                   Fault::FileStillInUse, seconds, to, reason};
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(giveUp - now);
    Sleep(static_cast<DWORD>(std::min(pause, left).count()));
    pause = std::min(pause * 2, std::chrono::milliseconds(250));
  }
}

Result<TempFile> TempFile::create(const std::string& folder, std::string_view pattern) {
  const size_t star = pattern.find('*');
  if (star == std::string_view::npos || pattern.find('*', star + 1) != std::string_view::npos)
    return Error{"temporary file: name pattern needs one \"*\""};
  DWORD err = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name(pattern.substr(0, star));
    name += randomPart();
    name += pattern.substr(star + 1);
    std::string path = joinPath(folder, name);
    // CREATE_NEW fails when the name exists, so a file of someone else is never opened.
    // DELETE access lets the handle mark the file for deletion.
    UniqueFile file(CreateFileW(widen(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                                nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) {
      // Marked at once, so no end of the process leaves it behind. Where the file system
      // refuses the mark, the file is still deleted on every way out but an abrupt end.
      const bool marked = setDeleteDisposition(file.get(), true);
      return TempFile(std::move(file), std::move(path), marked);
    }
    err = GetLastError();
    if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS)
      return fileError(Fault::TempFileNotCreated, "cannot create temporary file in", folder, err);
  }
  return fileError(Fault::TempFileNotCreated, "cannot create temporary file in", folder, err);
}

TempFile& TempFile::operator=(TempFile&& o) noexcept {
  if (this != &o) {
    discard();
    file_ = std::move(o.file_);
    path_ = std::move(o.path_);
    o.path_.clear();
    marked_ = std::exchange(o.marked_, false);
  }
  return *this;
}

TempFile::~TempFile() { discard(); }

void TempFile::discard() {
  // A marked file goes with its handle; another is deleted by name (the outcome changes no
  // caller's error).
  file_.reset();
  if (!marked_ && !path_.empty()) deleteFile(path_);
  path_.clear();
  marked_ = false;
}

Status TempFile::write(const char* data, size_t size) {
  while (size > 0) {
    const DWORD part = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(file_.get(), data, part, &written, nullptr))
      return fileError(Fault::FileNotWritten, "cannot write", path_, GetLastError());
    if (written == 0) return Error{"cannot write " + path_ + ": nothing written"};
    data += written;
    size -= written;
  }
  return {};
}

Result<uint64_t> TempFile::size() const {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file_.get(), &size))
    return fileError(Fault::FileNotRead, "cannot read", path_, GetLastError());
  return static_cast<uint64_t>(size.QuadPart);
}

bool TempFile::readAt(uint64_t offset, char* buf, size_t size) const {
  while (size > 0) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD part = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!ReadFile(file_.get(), buf, part, &got, &at) || got == 0) return false;
    buf += got;
    offset += got;
    size -= got;
  }
  return true;
}

Result<std::string> TempFile::keep() {
  if (marked_ && !setDeleteDisposition(file_.get(), false)) {
    const DWORD err = GetLastError();
    const Error e = fileError(Fault::FileNotKept, "cannot keep", path_, err);
    discard();
    return e;
  }
  marked_ = false;
  file_.reset();
  return std::exchange(path_, std::string());
}

Status TempFile::keepAs(const std::string& path) {
  // On the disk before the rename: a rename that reaches the disk before the data would leave
  // an empty or short file under the final name after a power cut.
  if (!FlushFileBuffers(file_.get())) {
    const Error e = fileError(Fault::FileNotWritten, "cannot write", path_, GetLastError());
    discard();
    return e;
  }
  Result<std::string> kept = keep();
  if (!kept) return kept.error();
  // Should the process end just here, the file stays under its temporary name.
  if (Status moved = moveIntoPlace(kept.value(), path)) {
    deleteFile(kept.value());
    return moved;
  }
  return {};
}

}  // namespace ta
