#include "platform/process_win.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "platform/child_creation_win.h"
#include "platform/command_line.h"
#include "platform/handle_win.h"
#include "platform/text_win.h"

namespace ta {
namespace {

Error lastError() { return Error{systemErrorText(GetLastError())}; }

constexpr DWORD kReadSize = 64 * 1024;

// Names the pipes of this process apart from each other and from other processes' pipes.
std::wstring uniquePipeName() {
  static std::atomic<unsigned long> counter{0};
  return L"\\\\.\\pipe\\ta-child-output-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(++counter) + L"-" + std::to_wstring(GetTickCount64());
}

// One output stream of the child. Our end is a named pipe read with overlapped I/O, so this
// thread follows both streams and the child itself in one wait, and can stop reading once no
// process is left that could write. The child's end is an ordinary synchronous handle, as an
// anonymous pipe would give it. The pipe allows one instance, which we create and then connect
// to ourselves, so no other process can take the child's end.
class OutputPipe {
 public:
  OutputPipe() = default;
  OutputPipe(const OutputPipe&) = delete;  // the system holds the address of ov_
  OutputPipe& operator=(const OutputPipe&) = delete;
  ~OutputPipe() { stop(); }

  Status open() {
    const std::wstring name = uniquePipeName();
    pipe_.reset(CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
        kReadSize, 0, nullptr));
    if (pipe_.get() == INVALID_HANDLE_VALUE) pipe_.release();
    if (!pipe_) return lastError();
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    childEnd_ = UniqueFile(CreateFileW(name.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0,
                                       &inheritable, OPEN_EXISTING, 0, nullptr));
    if (!childEnd_) return lastError();
    event_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event_) return lastError();
    ov_.hEvent = event_.get();
    return {};
  }

  HANDLE childEnd() const { return childEnd_.get(); }
  void closeChildEnd() { childEnd_.reset(); }
  HANDLE readDone() const { return event_.get(); }  // set when the pending read has completed
  bool ended() const { return ended_; }
  std::string& data() { return data_; }

  // Starts the next read. One that completes at once sets readDone too, so every chunk goes
  // through the caller's wait and its deadline.
  void read() {
    if (ReadFile(pipe_.get(), buf_.get(), kReadSize, nullptr, &ov_) ||
        GetLastError() == ERROR_IO_PENDING)
      pending_ = true;
    else
      ended_ = true;  // every writer has closed its end (or the pipe failed): nothing more comes
  }

  // After readDone: keeps what the read brought and starts the next one.
  void collect() {
    if (complete(false))
      read();
    else if (GetLastError() != ERROR_IO_INCOMPLETE)
      ended_ = true;
  }

  // For when no process is left that could write: takes what the pipe still holds, then stops.
  // Everything a process wrote is in the pipe once its write returned.
  void takeRest() {
    stop();
    DWORD available = 0;
    while (!ended_ && PeekNamedPipe(pipe_.get(), nullptr, 0, nullptr, &available, nullptr) &&
           available > 0) {
      read();
      if (pending_ && !complete(true)) break;
    }
    ended_ = true;
  }

  // Cancels a pending read and waits until the system has let go of the buffer.
  void stop() {
    if (!pending_) return;
    CancelIoEx(pipe_.get(), &ov_);
    complete(true);
  }

 private:
  // The outcome of the pending read, waited for when `wait`; false when it failed.
  bool complete(bool wait) {
    DWORD n = 0;
    if (!GetOverlappedResult(pipe_.get(), &ov_, &n, wait)) {
      if (GetLastError() != ERROR_IO_INCOMPLETE) pending_ = false;
      return false;
    }
    pending_ = false;
    data_.append(buf_.get(), n);
    return true;
  }

  UniqueHandle pipe_;
  UniqueHandle event_;
  UniqueFile childEnd_;
  OVERLAPPED ov_{};
  std::unique_ptr<char[]> buf_ = std::make_unique<char[]>(kReadSize);
  std::string data_;
  bool pending_ = false;
  bool ended_ = false;
};

// The system's console host. Windows starts one beside a console program that gets no console
// of its parent's, as a child started with CREATE_NO_WINDOW does, and puts it in the child's
// Job object. Under Wine the host inherits the child's standard handles and keeps our pipes
// open for 25-120 ms after the child has ended, although it never writes to them.
bool isConsoleHost(DWORD processId) {
  static const std::wstring hostPath = [] {
    wchar_t dir[MAX_PATH];
    const UINT n = GetSystemDirectoryW(dir, MAX_PATH);
    return n == 0 || n >= MAX_PATH ? std::wstring() : std::wstring(dir, n) + L"\\conhost.exe";
  }();
  UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process || hostPath.empty()) return false;
  wchar_t image[MAX_PATH];
  DWORD size = MAX_PATH;
  if (!QueryFullProcessImageNameW(process.get(), 0, image, &size)) return false;
  return CompareStringOrdinal(image, static_cast<int>(size), hostPath.c_str(),
                              static_cast<int>(hostPath.size()), TRUE) == CSTR_EQUAL;
}

// Whether the group holds no process but console hosts, the ended child aside. Then nobody is
// left that could still write to the child's pipes. When in doubt (a list too long, a process
// that cannot be looked at) the answer is no, and the caller waits for the pipes' end.
bool onlyConsoleHostsLeft(HANDLE group, DWORD childId) {
  // The list's ids follow its two counts; the declared array has room for one, so they are
  // read from the buffer itself.
  std::array<ULONG_PTR, 64> buffer{};
  if (!QueryInformationJobObject(group, JobObjectBasicProcessIdList, buffer.data(), sizeof buffer,
                                 nullptr))
    return false;
  JOBOBJECT_BASIC_PROCESS_ID_LIST counts;
  std::memcpy(&counts, buffer.data(), sizeof counts);
  constexpr size_t first =
      offsetof(JOBOBJECT_BASIC_PROCESS_ID_LIST, ProcessIdList) / sizeof(ULONG_PTR);
  const size_t listed = counts.NumberOfProcessIdsInList;
  if (listed < counts.NumberOfAssignedProcesses || first + listed > buffer.size()) return false;
  for (size_t i = first; i < first + listed; ++i) {
    const DWORD id = static_cast<DWORD>(buffer[i]);
    if (id != childId && !isConsoleHost(id)) return false;
  }
  return true;
}

// The group that a time-out ends at once: the child and everything it starts. While the child is
// still suspended, the group ends it when its handle closes, as it does when this program ends:
// a program that ends between the child's start and its first run (a window closed during a
// Connect ends the process at once) would otherwise leave it suspended for ever, holding its
// image open. Once the child runs that limit is lifted, because a command that ends normally may
// leave a long-lived helper behind on purpose (adb starts its server daemon this way, in the
// group, and later commands reuse it). JOB_OBJECT_LIMIT_BREAKAWAY_OK lets a process that asks
// for CREATE_BREAKAWAY_FROM_JOB leave instead of failing to start; silent breakaway is not set,
// since it would take every grandchild out of the group and a time-out could no longer end them.
class ProcessGroup {
 public:
  // A new group. Without one (the system refused it) a time-out can still end the child itself.
  ProcessGroup() : job_(CreateJobObjectW(nullptr, nullptr)) {
    if (job_) setLimits(JOB_OBJECT_LIMIT_BREAKAWAY_OK | JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE);
  }

  HANDLE job() const { return job_.get(); }

  // Takes in the (still suspended) `process`, unless the system started it in the group.
  void adopt(HANDLE process) {
    process_ = process;
    if (!job_) return;
    BOOL inGroup = FALSE;
    if (IsProcessInJob(process, job_.get(), &inGroup) && inGroup) return;
    if (!AssignProcessToJobObject(job_.get(), process)) job_.reset();
  }

  // Called once the child runs: from now on the group, and a daemon in it, outlives this
  // program. Should the system refuse, the daemon ends with the program and the next command
  // starts it again.
  void letOutliveProgram() const {
    if (job_) setLimits(JOB_OBJECT_LIMIT_BREAKAWAY_OK);
  }

  // Ends the child and, with a group, every process it started.
  void endAll() const {
    if (job_)
      TerminateJobObject(job_.get(), 1);
    else
      TerminateProcess(process_, 1);
    // The kill is asynchronous; the child is gone before the caller hears of the time-out.
    WaitForSingleObject(process_, 5000);
  }

  // Whether nobody but console hosts is left that could still write to the ended child's
  // pipes; without a group, no.
  bool nobodyElseCanWrite(DWORD childId) const {
    return job_ && onlyConsoleHostsLeft(job_.get(), childId);
  }

 private:
  void setLimits(DWORD flags) const {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    info.BasicLimitInformation.LimitFlags = flags;
    SetInformationJobObject(job_.get(), JobObjectExtendedLimitInformation, &info, sizeof info);
  }

  HANDLE process_ = nullptr;
  UniqueHandle job_;
};

std::atomic<BeforeChildRunsHook> beforeChildRuns{nullptr};

// The first stage: the child started suspended, with standard input from NUL, standard output
// and error into the pipes, and no other handle of ours. Only the child's processes hold the
// pipes' write ends afterwards, so the pipes end when they close.
Result<CreatedChild> startSuspended(const std::wstring& program, std::wstring commandLine,
                                    const ProcessAttributes& attrs, HANDLE group, OutputPipe& out,
                                    OutputPipe& err) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  UniqueFile nul(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                             OPEN_EXISTING, 0, nullptr));
  if (!nul) return lastError();
  Result<CreatedChild> child = createSuspendedChild({.program = program,
                                                     .commandLine = std::move(commandLine),
                                                     .creationFlags = attrs.creationFlags,
                                                     .startupFlags = attrs.startupFlags,
                                                     .showWindow = attrs.showWindow,
                                                     .input = nul.get(),
                                                     .output = out.childEnd(),
                                                     .error = err.childEnd(),
                                                     .group = group});
  if (!child) return child;  // the error may name the program
  out.closeChildEnd();
  err.closeChildEnd();
  return child;
}

DWORD waitMilliseconds(std::chrono::milliseconds left) {
  return static_cast<DWORD>(std::clamp<long long>(left.count(), 0, INFINITE - 1));
}

// The last stage: one wait follows the running child and both streams until the output is
// whole (true) or `limit` from `started` has passed (false). The output is whole when both pipes
// have reached their end, or as soon as the child has ended and no process of its group but a
// console host is left, since nobody else could still write. A process it started that keeps
// running holds the wait to the pipes' end: if it keeps a pipe open, into the time-out. The error
// is a failed wait.
Result<bool> drainUntilWhole(HANDLE process, DWORD childId, const ProcessGroup& group,
                             OutputPipe& out, OutputPipe& err, std::chrono::milliseconds limit,
                             std::chrono::steady_clock::time_point started) {
  out.read();
  err.read();
  bool exited = false;
  while (!exited || !out.ended() || !err.ended()) {
    HANDLE waits[3];
    DWORD count = 0;
    if (!exited) waits[count++] = process;
    if (!out.ended()) waits[count++] = out.readDone();
    if (!err.ended()) waits[count++] = err.readDone();
    const auto left = limit - std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - started);
    const DWORD waited = WaitForMultipleObjects(count, waits, FALSE, waitMilliseconds(left));
    if (waited == WAIT_FAILED) return lastError();
    if (waited >= WAIT_OBJECT_0 + count) return false;
    const HANDLE ready = waits[waited - WAIT_OBJECT_0];
    if (ready == process) {
      exited = true;
      if (group.nobodyElseCanWrite(childId)) {
        out.takeRest();
        err.takeRest();
      }
    } else if (ready == out.readDone()) {
      out.collect();
    } else {
      err.collect();
    }
  }
  return true;
}

}  // namespace

void setBeforeChildRunsHook(BeforeChildRunsHook hook) { beforeChildRuns.store(hook); }

Result<ChildOutcome> runChild(const std::string& program, const std::vector<std::string>& args,
                              std::chrono::milliseconds limit, const ProcessAttributes& attrs) {
  Result<std::string> line = buildCommandLine(program, args);
  if (!line) return line.error();
  OutputPipe out, err;
  if (Status s = out.open()) return *s;
  if (Status s = err.open()) return *s;
  ProcessGroup group;
  Result<CreatedChild> started =
      startSuspended(widen(program), widen(line.value()), attrs, group.job(), out, err);
  if (!started) return started.error();
  CreatedChild& child = started.value();

  // Suspended until it is in its group, so nothing it starts can escape a time-out.
  group.adopt(child.process.get());
  if (const BeforeChildRunsHook hook = beforeChildRuns.load()) hook(child.id);
  if (ResumeThread(child.thread.get()) == static_cast<DWORD>(-1)) {
    Error e = lastError();
    group.endAll();
    return e;
  }
  child.thread.reset();
  group.letOutliveProgram();

  const Result<bool> whole = drainUntilWhole(child.process.get(), child.id, group, out, err, limit,
                                             std::chrono::steady_clock::now());
  if (!whole || !whole.value()) {
    group.endAll();
    if (!whole) return whole.error();
    ChildOutcome outcome;
    outcome.timedOut = true;
    return outcome;
  }
  ChildOutcome outcome;
  if (!GetExitCodeProcess(child.process.get(), &outcome.exitCode)) return lastError();
  outcome.out = std::move(out.data());
  outcome.err = std::move(err.data());
  return outcome;
}

}  // namespace ta
