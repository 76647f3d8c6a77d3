/*
 * Starts a helper process that holds a file open, and returns from the constructor once the helper
 * has signalled a named event, so a test can rely on the file being held from then on.
 */
#include "test_support/file_holder_win.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/files_win.h"
#include "platform/text_win.h"
#include "test_support/child_start_win.h"

namespace ta::test {

FileHolder::FileHolder(const std::string& path, std::optional<std::chrono::milliseconds> hold) {
  // Process id and serial number together keep event names apart, both between holders in one test
  // program and between programs running at once.
  static std::atomic<int> serial{0};
  const std::wstring eventName = L"ta_file_holder_" + std::to_wstring(GetCurrentProcessId()) +
                                 L"_" + std::to_wstring(++serial);
  const UniqueHandle held(CreateEventW(nullptr, TRUE, FALSE, eventName.c_str()));
  const Result<std::string> exe = executablePath();
  if (!held || !exe) {
    ADD_FAILURE() << "cannot prepare the file holder";
    return;
  }
  const std::wstring child = widen(joinPath(parentFolder(exe.value()), "file_holder_child.exe"));
  std::wstring cmd = L"\"" + child + L"\" \"" + widen(path) + L"\" " +
                     (hold ? std::to_wstring(hold->count()) : L"forever") + L" " + eventName;
  UniqueHandle process = startChild(child, cmd);
  if (!process) {
    ADD_FAILURE() << "cannot start the file holder: " << systemErrorText(GetLastError());
    return;
  }
  // The limit only guards against a helper that hangs.
  const HANDLE either[] = {held.get(), process.get()};
  // When both handles are signalled the lower index is reported, so a helper that opened the file
  // and already finished a short hold still counts as a success.
  if (WaitForMultipleObjects(2, either, FALSE, 60000) != WAIT_OBJECT_0) {
    ADD_FAILURE() << "the file holder could not open " << path;
    TerminateProcess(process.get(), 1);
    return;
  }
  process_ = std::move(process);
}

FileHolder::~FileHolder() {
  if (!process_) return;
  TerminateProcess(process_.get(), 1);  // a holder that has let go has ended already
  WaitForSingleObject(process_.get(), 60000);
}

}  // namespace ta::test
