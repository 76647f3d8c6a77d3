/*
 * Starts a program in its own process, polls the desktop until a visible unowned window of that
 * process appears, and then reads or works its controls through their window handles. Searches and
 * the layout check share one walk over the child windows. Text and selections go by messages sent
 * straight to a control, while simulated keys enter the system's input stream, so the window under
 * test must be in front before those calls. RunningProgram owns the process handle; the other
 * functions keep no state between calls.
 */
#include "test_support/automation_win.h"

#include <thread>

#include "platform/text_win.h"

namespace ta::uitest {

// A path that does not begin with a slash comes back as it was; "/tmp/a.exe" becomes
// "Z:\tmp\a.exe".
std::wstring windowsPath(const std::string& path) {
  std::wstring w = widen(path);
  if (!w.empty() && w[0] == L'/') {
    for (wchar_t& c : w)
      if (c == L'/') c = L'\\';
    w = L"Z:" + w;
  }
  return w;
}

std::wstring programPath(int argc, char** argv) {
  if (argc > 1) return windowsPath(argv[1]);
  std::wstring self(MAX_PATH, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), MAX_PATH));
  return self.substr(0, self.find_last_of(L'\\') + 1) + L"TirvaActivator.exe";
}

std::wstring textOf(HWND h) {
  DWORD_PTR len = 0;
  if (!SendMessageTimeoutW(h, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &len)) return {};
  // WM_GETTEXT counts the terminating null in the buffer size but not in the length it returns,
  // hence the extra character here and the cut to `got` below, which also covers a text that
  // shrank between the two messages.
  std::wstring s(len + 1, L'\0');
  DWORD_PTR got = 0;
  SendMessageTimeoutW(h, WM_GETTEXT, s.size(), reinterpret_cast<LPARAM>(s.data()), SMTO_ABORTIFHUNG,
                      5000, &got);
  s.resize(got);
  return s;
}

std::wstring shownText(HWND h) {
  const std::wstring text = textOf(h);
  std::wstring shown;
  // "&Save && go" gives "Save & go": each "&" is skipped and the character after it copied unseen,
  // so the second of a pair survives. A lone "&" at the very end is kept.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'&' && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  return shown;
}

std::wstring classOf(HWND h) {
  wchar_t buf[256];
  const int n = GetClassNameW(h, buf, 256);
  return std::wstring(buf, static_cast<size_t>(n));
}

std::vector<HWND> childrenOf(HWND top) {
  std::vector<HWND> out;
  EnumChildWindows(
      top,
      [](HWND h, LPARAM p) {
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

HWND findChild(HWND top, const wchar_t* cls, const std::wstring& text) {
  for (HWND h : childrenOf(top))
    if (_wcsicmp(classOf(h).c_str(), cls) == 0 && shownText(h) == text) return h;
  return nullptr;
}

// With `styleBits` 0 the style test passes for any child of the class. Button types are numbers,
// not single flags, so asking for BS_CHECKBOX (2) also finds BS_AUTOCHECKBOX (3).
std::vector<HWND> findChildren(HWND top, const wchar_t* cls, LONG_PTR styleBits) {
  std::vector<HWND> out;
  for (HWND h : childrenOf(top))
    if (_wcsicmp(classOf(h).c_str(), cls) == 0 &&
        (GetWindowLongPtrW(h, GWL_STYLE) & styleBits) == styleBits)
      out.push_back(h);
  return out;
}

RunningProgram::RunningProgram(const std::wstring& exe) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::wstring cmd = L"\"" + exe + L"\"";
  // Taken before the process is created, so times measured from it include the creation itself.
  startedAt_ = std::chrono::steady_clock::now();
  // With the error mode a user's start gives, not the test runner's: GoogleTest's runner sets
  // one on itself that hides the system's error dialogs, and on Windows a child inherits it.
  if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, CREATE_DEFAULT_ERROR_MODE,
                      nullptr, nullptr, &si, &pi))
    return;
  CloseHandle(pi.hThread);
  process_.reset(pi.hProcess);
  pid_ = pi.dwProcessId;
}

RunningProgram::~RunningProgram() {
  if (!process_) return;
  TerminateProcess(process_.get(), 1);
  WaitForSingleObject(process_.get(), 5000);
}

HWND visibleTopWindowOf(DWORD pid) {
  struct Search {
    DWORD pid;
    HWND found;
  };
  Search s{pid, nullptr};
  EnumWindows(
      [](HWND h, LPARAM p) {
        auto* search = reinterpret_cast<Search*>(p);
        DWORD owner = 0;
        GetWindowThreadProcessId(h, &owner);
        if (owner != search->pid || !IsWindowVisible(h) || GetWindow(h, GW_OWNER)) return TRUE;
        // Returning FALSE ends the enumeration at the first match and makes EnumWindows itself
        // return FALSE, so the answer is read from `found` and not from that result.
        search->found = h;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&s));
  return s.found;
}

HWND RunningProgram::waitForWindow(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // A program that did not start gives nullptr at once, without using up the timeout.
  while (process_ && std::chrono::steady_clock::now() < deadline) {
    if (const HWND h = visibleTopWindowOf(pid_)) return h;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return nullptr;
}

bool RunningProgram::waitForExit(std::chrono::milliseconds timeout) {
  return process_ &&
         WaitForSingleObject(process_.get(), static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
}

RECT workAreaOf(HWND h) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromWindow(h, MONITOR_DEFAULTTONEAREST), &info);
  return info.rcWork;
}

namespace {

bool inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

bool isGroupBox(HWND h) {
  // The button type is compared as a whole under its mask, because its values share bits.
  return _wcsicmp(classOf(h).c_str(), L"Button") == 0 &&
         (GetWindowLongPtrW(h, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
}

std::string describe(HWND h, const RECT& r) {
  std::wstring text = textOf(h);
  if (const size_t end = text.find_first_of(L"\r\n"); end != std::wstring::npos) text.resize(end);
  if (text.size() > 40) text = text.substr(0, 40) + L"\u2026";
  return narrow(classOf(h)) + " \"" + narrow(text) + "\" at (" + std::to_string(r.left) + ", " +
         std::to_string(r.top) + ")-(" + std::to_string(r.right) + ", " + std::to_string(r.bottom) +
         ")";
}

}  // namespace

std::vector<std::string> cutOffControls(HWND top) {
  RECT client;
  GetClientRect(top, &client);
  // The two corners of the client rectangle become screen coordinates, the system GetWindowRect
  // uses for the controls; without this the comparisons below would be meaningless.
  MapWindowPoints(top, nullptr, reinterpret_cast<POINT*>(&client), 2);
  struct Placed {
    HWND h;
    RECT r;
  };
  std::vector<Placed> groups, controls;
  for (HWND h : childrenOf(top)) {
    // The walk also yields grandchildren, such as the edit field inside a combo box, which would
    // count as overlapping their own parent; hidden controls cannot be cut off either.
    if (!IsWindowVisible(h) || GetParent(h) != top) continue;
    RECT r;
    GetWindowRect(h, &r);
    (isGroupBox(h) ? groups : controls).push_back({h, r});
  }
  std::vector<std::string> faults;
  for (const std::vector<Placed>* list : {&groups, &controls})
    for (const Placed& p : *list) {
      if (p.r.right <= p.r.left || p.r.bottom <= p.r.top)
        faults.push_back("empty: " + describe(p.h, p.r));
      else if (!inside(p.r, client))
        faults.push_back("outside the client area " + describe(top, client) + ": " +
                         describe(p.h, p.r));
    }
  for (size_t i = 0; i < controls.size(); ++i) {
    const Placed& c = controls[i];
    // Starting at i + 1 reports each pair once. Controls that merely touch are fine: a right edge
    // of 10 and a left edge of 10 give an empty intersection.
    for (size_t j = i + 1; j < controls.size(); ++j) {
      RECT both;
      if (IntersectRect(&both, &c.r, &controls[j].r))
        faults.push_back("overlapping: " + describe(c.h, c.r) + " and " +
                         describe(controls[j].h, controls[j].r));
    }
    // The group box is the one around the control's centre.
    const POINT centre{(c.r.left + c.r.right) / 2, (c.r.top + c.r.bottom) / 2};
    for (const Placed& g : groups)
      if (PtInRect(&g.r, centre) && !inside(c.r, g.r))
        faults.push_back("sticking out of " + describe(g.h, g.r) + ": " + describe(c.h, c.r));
  }
  return faults;
}

void selectItem(HWND comboBox, int index) {
  // CB_SETCURSEL does not make the combo box notify its parent, so the notification is sent by
  // hand after the selection is in place.
  SendMessageW(comboBox, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SendMessageW(GetParent(comboBox), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(comboBox), CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(comboBox));
}

namespace {

INPUT keyInput(WORD key, WORD character, DWORD flags) {
  INPUT i{};
  i.type = INPUT_KEYBOARD;
  i.ki.wVk = key;
  i.ki.wScan = character;
  i.ki.dwFlags = flags;
  return i;
}

void send(std::vector<INPUT>& in) {
  // SendInput returns once the events are queued, before the window has handled them, hence the
  // pause.
  SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
}

}  // namespace

void press(std::initializer_list<WORD> keys) {
  std::vector<INPUT> in;
  for (WORD k : keys) in.push_back(keyInput(k, 0, 0));
  // Stepping back before reading keeps end() from being dereferenced. Ctrl, Shift, S go down in
  // that order and come up as S, Shift, Ctrl.
  for (auto it = keys.end(); it != keys.begin();) in.push_back(keyInput(*--it, 0, KEYEVENTF_KEYUP));
  send(in);
}

void typeCharacters(const std::wstring& text) {
  std::vector<INPUT> in;
  for (wchar_t c : text) {
    // KEYEVENTF_UNICODE needs a virtual key of 0 and takes the UTF-16 unit as scan code; a
    // character outside the basic plane goes as two units.
    in.push_back(keyInput(0, c, KEYEVENTF_UNICODE));
    in.push_back(keyInput(0, c, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP));
  }
  send(in);
}

void typeKeys(const std::vector<WORD>& keys) {
  std::vector<INPUT> in;
  for (WORD k : keys) {
    in.push_back(keyInput(k, 0, 0));
    in.push_back(keyInput(k, 0, KEYEVENTF_KEYUP));
  }
  send(in);
}

HWND focusIn(HWND top) {
  // GetFocus would answer for the calling thread alone; this query works across processes, but
  // fails unless cbSize is set first.
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(top, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

}  // namespace ta::uitest
