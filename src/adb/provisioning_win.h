// Windows only. Obtaining adb once per process: a usable set found in the private folder or
// beside the program, else downloaded as the Platform-Tools archive and unpacked into the
// private folder. ensureADB runs this with the real places; tests pass their own.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

#include "adb/adb_archive.h"
#include "platform/files_win.h"
#include "platform/http_win.h"
#include "platform/result.h"
#include "platform/temp_download_win.h"
#include "platform/version.h"

namespace ta {

// The folder in the user's temporary directory that keeps adb between runs.
inline constexpr const char* kADBFolderName = TA_PRIVATE_FOLDER_NAME;
inline constexpr const char* kPlatformToolsPath =
    "/android/repository/platform-tools-latest-windows.zip";
// The downloaded archive's name in the user's temporary directory, and an adb file's name in
// the private folder while it is unpacked ("adb.exe.<random>.part"), before it is put in place.
inline constexpr const char* kADBArchivePattern = "adbtools_*.zip";
inline constexpr const char* kUnpackedFilePattern = "*.part";

struct ProvisionConfig {
  std::string tempFolder;  // the user's temporary directory: private folder and archive go here
  std::string exeFolder;   // the running program's folder; empty when it is not known
  std::string archiveURL;
  HttpLimits limits = kDownloadLimits;
};

// True when `folder` holds the three files and each is a Windows image (isPEImage). Only such a
// set is used: a file missing, or left empty, cut off or zero-filled by a power cut (a set
// written by a build that did not flush), would fail every start of adb.
bool isUsableADBSet(const std::string& folder);

// The search and, failing that, the download and unpacking. Returns the "adb.exe" to use: the
// private folder's set when it is usable, else the one beside the program when that one is, else
// a new set unpacked into the private folder, replacing what is there. An unusable set beside
// the program is passed over and left as it is (that folder is the user's, often read-only).
// Logs ADBPrep before a download and ADBProg lines during it; the archive is deleted on every
// outcome. The archive and the files being unpacked are marked for deletion until the set is
// complete, so should the process end on the way (the window closed), the system deletes them:
// the private folder then holds either the complete set or no "adb.exe".
Result<std::string> setupADBIn(const ProvisionConfig& config);

// Downloads the archive into a new "adbtools_*.zip" in config.tempFolder. It stays open and
// marked for deletion: it goes with the returned object, or with the process.
Result<TempFile> downloadADBZip(const ProvisionConfig& config);

// Unpacks adb's three files from the downloaded archive, read through its open handle, into
// `folder`: all or nothing (extractADBFiles), each staged in a TempFile beside its final place
// that stays marked for deletion until it is put in place.
Status unpackADBSet(const TempFile& archive, const std::string& folder);

// The full path of a usable "adb.exe": found, or downloaded and unpacked on the first call of
// the process. The first outcome, success or failure, holds for the rest of the process.
Result<std::string> ensureADB();

// Runs a set-up once; its outcome, success or failure, holds for every later call. A caller
// that arrives while the set-up runs waits for it.
class ADBOnce {
 public:
  Result<std::string> get(const std::function<Result<std::string>()>& setup);

 private:
  std::once_flag once_;
  std::string adbPath_;
  Status adbErr_;
};

}  // namespace ta
