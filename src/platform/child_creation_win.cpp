#include "platform/child_creation_win.h"

#include <cstddef>
#include <iterator>
#include <memory>

#include "platform/child_start.h"
#include "platform/text_win.h"

namespace ta {
namespace {

// CreateProcessW, tried again when it fails with ERROR_INTERNAL_ERROR. Under Wine a start
// fails that way now and then on a loaded machine (seen about once in a thousand starts) and
// the same start succeeds a moment later; every other error is the answer.
bool createProcessRetryingInternalErrors(const std::wstring& program, std::wstring commandLine,
                                         DWORD flags, STARTUPINFOEXW& si, PROCESS_INFORMATION& pi) {
  constexpr int kAttempts = 3;
  for (int attempt = 1;; ++attempt) {
    if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr,
                       nullptr, &si.StartupInfo, &pi))
      return true;
    if (GetLastError() != ERROR_INTERNAL_ERROR || attempt == kAttempts) return false;
    Sleep(50 * attempt);
  }
}

// The start's attribute list. It limits inheritance to exactly the handles given: other
// inheritable handles of this process (another command's pipes started at the same moment, for
// instance) stay out of the child, so that command's pipes reach their end when its own child
// ends. With a group, it also asks the system to start the child in it, so that not even the
// moment before the child is put in its group leaves it outside; a system that does not know the
// attribute starts the child without it.
class StartAttributes {
 public:
  Status init(HANDLE* handles, size_t count, HANDLE group) {
    group_ = group;
    const DWORD attributes = group ? 2 : 1;
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, attributes, 0, &size);
    storage_.reset(new unsigned char[size]);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get());
    if (!InitializeProcThreadAttributeList(list_, attributes, 0, &size)) {
      list_ = nullptr;
      return Error{systemErrorText(GetLastError())};
    }
    if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                   count * sizeof(HANDLE), nullptr, nullptr))
      return Error{systemErrorText(GetLastError())};
    if (group_)
      UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, &group_, sizeof group_,
                                nullptr, nullptr);
    return {};
  }
  StartAttributes() = default;
  StartAttributes(const StartAttributes&) = delete;  // the list points at group_
  StartAttributes& operator=(const StartAttributes&) = delete;
  ~StartAttributes() {
    if (list_) DeleteProcThreadAttributeList(list_);
  }
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::unique_ptr<unsigned char[]> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
  HANDLE group_ = nullptr;  // the attribute points here
};

// One creation, in `group` when one is given. The error is the Win32 error, or the attribute
// list's failure.
Result<CreatedChild> createOnce(const ChildCreation& c, HANDLE group, DWORD& error) {
  HANDLE inherited[] = {c.input, c.output, c.error};
  StartAttributes attributes;
  if (Status s = attributes.init(inherited, std::size(inherited), group)) return *s;

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES | c.startupFlags;
  si.StartupInfo.wShowWindow = c.showWindow;
  si.StartupInfo.hStdInput = c.input;
  si.StartupInfo.hStdOutput = c.output;
  si.StartupInfo.hStdError = c.error;
  si.lpAttributeList = attributes.get();

  PROCESS_INFORMATION pi{};
  const DWORD flags = c.creationFlags | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT;
  if (!createProcessRetryingInternalErrors(c.program, c.commandLine, flags, si, pi)) {
    error = GetLastError();
    const std::string path = narrow(c.program);
    return Error{systemErrorText(error, path), Fault::ProgramNotStarted, error, path};
  }
  return CreatedChild{UniqueHandle(pi.hProcess), UniqueHandle(pi.hThread), pi.dwProcessId};
}

}  // namespace

Result<CreatedChild> createSuspendedChild(ChildCreation creation) {
  DWORD error = 0;
  Result<CreatedChild> child = createOnce(creation, creation.group, error);
  if (!child && creation.group && error != 0 && startAgainOutsideGroup(error))
    return createOnce(creation, nullptr, error);
  return child;
}

}  // namespace ta
