#include "adb/provisioning_win.h"

#include "adb/adb_archive.h"
#include "model/text_format.h"
#include "model/ui.h"
#include "platform/files_win.h"
#include "platform/progress_clock.h"
#include "platform/service_addresses.h"
#include "platform/temp_download_win.h"

namespace ta {

Result<std::string> ADBOnce::get(const std::function<Result<std::string>()>& setup) {
  std::call_once(once_, [&] {
    Result<std::string> r = setup();
    if (r) {
      adbPath_ = std::move(r).value();
    } else {
      adbErr_ = r.error();
    }
  });
  if (adbErr_) return *adbErr_;
  return adbPath_;
}

Result<std::string> downloadADBZip(const ProvisionConfig& config) {
  TempDownload d;
  d.url = config.archiveURL;
  d.folder = config.tempFolder;
  d.pattern = "adbtools_*.zip";
  d.limits = config.limits;
  d.onProgress = [](uint64_t written, std::optional<uint64_t>) {
    logL([mb = wholeMB(written)](const Lang& l) { return formatText(l.ADBProg, {mb}); });
  };
  return downloadToNewTempFile(d);
}

Result<std::string> setupADBIn(const ProvisionConfig& config) {
  const std::string privateFolder = joinPath(config.tempFolder, kADBFolderName);
  const std::string candidate = joinPath(privateFolder, "adb.exe");
  if (pathExists(candidate)) return candidate;
  if (!config.exeFolder.empty()) {
    const std::string beside = joinPath(config.exeFolder, "adb.exe");
    if (pathExists(beside)) return beside;
  }

  logL([](const Lang& l) { return std::string(l.ADBPrep); });
  if (Status s = createFolders(privateFolder)) return *s;
  Result<std::string> archive = downloadADBZip(config);
  if (!archive) return archive.error();
  const Status extracted = extractADBFiles(archive.value(), privateFolder);
  deleteFile(archive.value());  // whatever the outcome; a failed delete changes nothing here
  if (extracted) return *extracted;
  return candidate;
}

namespace {

Result<std::string> setupADB() {
  Result<std::string> temp = tempDirectory();
  if (!temp) return temp.error();
  ProvisionConfig config;
  config.tempFolder = temp.value();
  if (Result<std::string> exe = executablePath()) config.exeFolder = parentFolder(exe.value());
  config.archiveURL = std::string(build::platformToolsBaseURL()) + kPlatformToolsPath;
  return setupADBIn(config);
}

}  // namespace

Result<std::string> ensureADB() {
  static ADBOnce gate;
  return gate.get(setupADB);
}

}  // namespace ta
