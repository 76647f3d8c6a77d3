#include "adb/provisioning_win.h"

#include <string_view>

#include "adb/adb_archive.h"
#include "adb/adb_set.h"
#include "model/text_format.h"
#include "model/ui.h"
#include "platform/files_win.h"
#include "platform/http_win.h"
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

Result<TempFile> downloadADBZip(const ProvisionConfig& config) {
  TempDownload d;
  d.url = config.archiveURL;
  d.folder = config.tempFolder;
  d.pattern = kADBArchivePattern;
  d.limits = config.limits;
  d.onProgress = [](uint64_t written, std::optional<uint64_t> announced) {
    reportWork([written, announced](WorkProgress& w) { w.adbBytes(written, announced); });
    logL([mb = wholeMB(written)](const Lang& l) { return formatText(l.ADBProg, {mb}); });
  };
  return downloadToOpenTempFile(d);
}

namespace {

class TempStagedFile : public StagedFile {
 public:
  TempStagedFile(TempFile file, std::string target)
      : file_(std::move(file)), target_(std::move(target)) {}
  Status write(const char* data, size_t size) override { return file_.write(data, size); }
  Status putInPlace() override { return file_.keepAs(target_); }
  void withdraw() override { deleteFile(target_); }

 private:
  TempFile file_;  // marked for deletion until it is put in place
  std::string target_;
};

Result<std::unique_ptr<StagedFile>> stageInTempFile(const std::string& folder,
                                                    std::string_view name) {
  Result<TempFile> file = TempFile::create(folder, std::string(name) + '.' + kUnpackedFilePattern);
  if (!file) return file.error();
  return std::unique_ptr<StagedFile>(
      std::make_unique<TempStagedFile>(std::move(file).value(), joinPath(folder, name)));
}

}  // namespace

Status unpackADBSet(const TempFile& archive, const std::string& folder) {
  Result<uint64_t> size = archive.size();
  if (!size) return size.error();
  ZipReader::Source source{size.value(), [&archive](uint64_t offset, char* buf, size_t n) {
                             return archive.readAt(offset, buf, n);
                           }};
  auto zip = ZipReader::open(std::move(source));
  if (!zip) return zip.error();
  return extractADBFiles(*zip.value(), folder, stageInTempFile);
}

namespace {

// An archive that could not be unpacked because a web page came in its place (a hotel's or a
// public WiFi's sign-in page, a filter's answer, served with status 200): said so, for the hint.
// A page has no ZIP end record: the reader says it is not a ZIP archive, and that text stays.
// Any other failure (the disk's, a damaged archive's) keeps its own fault.
Error unpackError(Error e, const TempFile& archive, const std::string& url) {
  if (e.fault != Fault::ZipNotZip) return e;
  char first = 0;
  for (uint64_t at = 0; at < 64 && archive.readAt(at, &first, 1); ++at) {
    if (first == ' ' || first == '\t' || first == '\r' || first == '\n') continue;
    if (first == '<') {
      e.fault = Fault::ArchiveIsWebPage;
      e.subject = hostOf(url);
    }
    break;
  }
  return e;
}

}  // namespace

namespace {

Status downloadAndUnpack(const ProvisionConfig& config, const std::string& privateFolder) {
  if (Status s = createFolders(privateFolder)) return s;
  // The archive is read through its open handle and goes when `archive` does, whatever the
  // outcome, or with the process.
  Result<TempFile> archive = downloadADBZip(config);
  if (!archive) return archive.error();
  if (Status s = unpackADBSet(archive.value(), privateFolder))
    return unpackError(*s, archive.value(), config.archiveURL);
  return std::nullopt;
}

}  // namespace

bool isUsableADBSet(const std::string& folder) {
  for (std::string_view name : kADBFiles) {
    const Result<std::string> head = readFileStart(joinPath(folder, name), kPEHeadSize);
    if (!head || !isPEImage(head.value())) return false;
  }
  return true;
}

Result<std::string> setupADBIn(const ProvisionConfig& config) {
  const std::string privateFolder = joinPath(config.tempFolder, kADBFolderName);
  const std::string candidate = joinPath(privateFolder, kADBProgram);
  if (isUsableADBSet(privateFolder)) return candidate;
  if (!config.exeFolder.empty() && isUsableADBSet(config.exeFolder))
    return joinPath(config.exeFolder, kADBProgram);

  // The start of a long wait: said to a screen reader, and shown on the taskbar button.
  logOutcome([](const Lang& l) { return std::string(l.ADBPrep); });
  reportWork([](WorkProgress& w) { w.adbDownloadStarted(); });
  const Status failed = downloadAndUnpack(config, privateFolder);
  reportWork([ok = !failed](WorkProgress& w) { w.adbDownloadEnded(ok); });
  if (failed) return *failed;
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
