#include "platform/process_win.h"

#include <algorithm>
#include <memory>
#include <system_error>
#include <thread>

#include "adb/command_line.h"
#include "platform/win_handle.h"
#include "platform/win_text.h"

namespace ta {
namespace {

Error lastError() { return Error{systemErrorText(GetLastError())}; }

// One output pipe, read to its end on a thread of its own. The thread shares ownership, so a
// caller that gives up at its deadline can return while the thread still waits for the last
// writer to close the pipe; the thread then ends by itself.
struct Drain {
  UniqueHandle pipe;      // the parent's read end
  UniqueHandle finished;  // manual-reset event, set once the pipe has reached its end
  std::string data;
};

void drainToEnd(const std::shared_ptr<Drain>& d) {
  std::unique_ptr<char[]> buf(new char[64 * 1024]);
  DWORD n = 0;
  // A byte-mode pipe can complete a read with no bytes; only a failure (broken pipe) ends it.
  while (ReadFile(d->pipe.get(), buf.get(), 64 * 1024, &n, nullptr)) d->data.append(buf.get(), n);
  SetEvent(d->finished.get());
}

// A pipe whose write end the child inherits and whose read end stays with this process only.
struct ChildPipe {
  std::shared_ptr<Drain> drain = std::make_shared<Drain>();
  UniqueHandle childEnd;
};

Result<ChildPipe> makeChildPipe() {
  ChildPipe p;
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, nullptr, 0)) return lastError();
  p.drain->pipe.reset(read);
  p.childEnd.reset(write);
  if (!SetHandleInformation(write, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) return lastError();
  p.drain->finished.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!p.drain->finished) return lastError();
  return p;
}

// The attribute list that limits inheritance to exactly the handles given: other inheritable
// handles of this process (another command's pipes started at the same moment, for instance)
// stay out of the child, so that command's pipes reach their end when its own child ends.
class InheritList {
 public:
  Status init(HANDLE* handles, size_t count) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.reset(new unsigned char[size]);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get());
    if (!InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
      list_ = nullptr;
      return lastError();
    }
    if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                   count * sizeof(HANDLE), nullptr, nullptr))
      return lastError();
    return {};
  }
  ~InheritList() {
    if (list_) DeleteProcThreadAttributeList(list_);
  }
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::unique_ptr<unsigned char[]> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// The group that a time-out ends at once: the child and everything it starts. No limit ends the
// group when its handle closes, because a command that ends normally may leave a long-lived
// helper behind on purpose (adb starts its server daemon this way, and later commands reuse
// it). JOB_OBJECT_LIMIT_BREAKAWAY_OK lets a process that asks for CREATE_BREAKAWAY_FROM_JOB
// leave instead of failing to start; silent breakaway is not set, since it would take every
// grandchild out of the group and a time-out could no longer end them.
UniqueHandle makeProcessGroup() {
  UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
  if (!job) return job;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
  info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_BREAKAWAY_OK;
  SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &info, sizeof info);
  return job;
}

DWORD waitMilliseconds(std::chrono::milliseconds left) {
  return static_cast<DWORD>(std::clamp<long long>(left.count(), 0, INFINITE - 1));
}

}  // namespace

Result<ChildOutcome> runChild(const std::string& program, const std::vector<std::string>& args,
                              std::chrono::milliseconds limit, const ProcessAttributes& attrs) {
  Result<std::string> line = buildCommandLine(program, args);
  if (!line) return line.error();
  std::wstring commandLine = widen(line.value());

  Result<ChildPipe> out = makeChildPipe();
  if (!out) return out.error();
  Result<ChildPipe> err = makeChildPipe();
  if (!err) return err.error();
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  UniqueFile nul(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                             OPEN_EXISTING, 0, nullptr));
  if (!nul) return lastError();

  HANDLE inherited[] = {nul.get(), out.value().childEnd.get(), err.value().childEnd.get()};
  InheritList inheritList;
  if (Status s = inheritList.init(inherited, std::size(inherited))) return *s;

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES | attrs.startupFlags;
  si.StartupInfo.wShowWindow = attrs.showWindow;
  si.StartupInfo.hStdInput = nul.get();
  si.StartupInfo.hStdOutput = out.value().childEnd.get();
  si.StartupInfo.hStdError = err.value().childEnd.get();
  si.lpAttributeList = inheritList.get();

  // Suspended until it is in its group, so nothing it starts can escape a time-out.
  PROCESS_INFORMATION pi{};
  const DWORD flags = attrs.creationFlags | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT;
  if (!CreateProcessW(widen(program).c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags,
                      nullptr, nullptr, &si.StartupInfo, &pi))
    return lastError();
  UniqueHandle process(pi.hProcess);
  UniqueHandle thread(pi.hThread);
  // Only the child may hold the write ends now, so the pipes end when the child's side closes.
  out.value().childEnd.reset();
  err.value().childEnd.reset();
  nul.reset();

  UniqueHandle group = makeProcessGroup();
  // Without a group (the system refused it) a time-out can still end the child itself.
  if (group && !AssignProcessToJobObject(group.get(), process.get())) group.reset();
  const auto endAll = [&] {
    if (group)
      TerminateJobObject(group.get(), 1);
    else
      TerminateProcess(process.get(), 1);
    // The kill is asynchronous; the child is gone before the caller hears of the time-out.
    WaitForSingleObject(process.get(), 5000);
  };
  if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
    Error e = lastError();
    endAll();
    return e;
  }
  thread.reset();
  const auto started = std::chrono::steady_clock::now();

  std::shared_ptr<Drain> outDrain = out.value().drain, errDrain = err.value().drain;
  std::thread outThread, errThread;
  try {
    outThread = std::thread([outDrain] { drainToEnd(outDrain); });
    errThread = std::thread([errDrain] { drainToEnd(errDrain); });
  } catch (const std::system_error& e) {
    endAll();
    if (outThread.joinable()) outThread.detach();
    return Error{e.what()};
  }

  // The deadline covers the child's end and both pipes' ends: a process it started that keeps a
  // pipe open runs into the time-out too, and is ended with the group.
  const HANDLE waits[] = {process.get(), outDrain->finished.get(), errDrain->finished.get()};
  const auto left = limit - std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - started);
  const DWORD waited = WaitForMultipleObjects(3, waits, TRUE, waitMilliseconds(left));
  if (waited >= WAIT_OBJECT_0 + 3) {
    const DWORD cause = GetLastError();
    endAll();
    outThread.detach();
    errThread.detach();
    if (waited == WAIT_FAILED) return Error{systemErrorText(cause)};
    ChildOutcome outcome;
    outcome.timedOut = true;
    return outcome;
  }
  outThread.join();
  errThread.join();
  ChildOutcome outcome;
  if (!GetExitCodeProcess(process.get(), &outcome.exitCode)) return lastError();
  outcome.out = std::move(outDrain->data);
  outcome.err = std::move(errDrain->data);
  return outcome;
}

}  // namespace ta
