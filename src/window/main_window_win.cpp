#include "window/main_window_win.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "model/access_keys.h"
#include "model/focus_policy.h"
#include "model/lang.h"
#include "model/status_colours.h"
#include "model/ui.h"
#include "platform/text_win.h"
#include "platform/time_marks.h"
#include "window/contrast_win.h"
#include "window/fixed_texts.h"
#include "window/fonts_win.h"
#include "window/keyboard_win.h"
#include "window/layout_win.h"
#include "window/log_view_win.h"
#include "window/message_filter_win.h"
#include "window/screen_reader_win.h"
#include "window/taskbar_win.h"

namespace ta {
namespace {

constexpr const wchar_t* kClassName = kMainWindowClass;
// One wake-up at a time (the queue asks again only after a pass has taken the work).
constexpr UINT kWakeMessage = WM_APP + 1;
constexpr UINT_PTR kLogFlushTimer = 1;
constexpr int kWidthDip = 640;
constexpr int kHeightDip = 560;

class MainWindow;
MainWindow* activeWindow = nullptr;  // UI thread only

HMENU idOf(int id) { return reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)); }

// The work area of a monitor: the screen without the task bar and docked tool bars.
RECT workAreaOf(HMONITOR monitor) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(monitor, &info)) SystemParametersInfoW(SPI_GETWORKAREA, 0, &info.rcWork, 0);
  return info.rcWork;
}

// `r` resized to at least `least` and at most the work area's size (`least` wins), and moved
// into the work area as far as its size allows; what is too large for it sticks out at the right
// and the bottom, so that the title bar and the controls at the top stay within reach.
RECT fitInto(const RECT& r, SIZE least, const RECT& work) {
  const int w = std::max<int>(least.cx, std::min<int>(r.right - r.left, work.right - work.left));
  const int h = std::max<int>(least.cy, std::min<int>(r.bottom - r.top, work.bottom - work.top));
  const int x = std::max<int>(work.left, std::min<int>(r.left, work.right - w));
  const int y = std::max<int>(work.top, std::min<int>(r.top, work.bottom - h));
  return {x, y, x + w, y + h};
}

// The rectangle the window takes on a change of DPI: the one Windows suggests (the same size in
// inches, where the user dragged the window), as it asks. Only a window larger than the new
// monitor's work area is fitted into it; a maximized one keeps the maximized rectangle, which
// properly reaches past the work area by the window's frame; none is smaller than `least`.
RECT placeForNewDpi(const RECT& suggested, SIZE least, const RECT& work, bool maximized) {
  if (maximized) return suggested;
  const LONG w = suggested.right - suggested.left, h = suggested.bottom - suggested.top;
  if (w > work.right - work.left || h > work.bottom - work.top)
    return fitInto(suggested, least, work);
  return {suggested.left, suggested.top, suggested.left + std::max(w, least.cx),
          suggested.top + std::max(h, least.cy)};
}

class MainWindow final : public View {
 public:
  MainWindow(HINSTANCE instance, ClickHandlers handlers, MainWindowOptions options)
      : instance_(instance), handlers_(std::move(handlers)), options_(std::move(options)) {}

  static LRESULT CALLBACK windowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);

  // View: every method runs on the UI thread, from posted work.
  void setButtons(bool connect, bool install, bool remove) override;
  void setStatus(Colour dot, const std::string& text) override {
    dotState_ = dot;
    InvalidateRect(dot_, nullptr, TRUE);
    setText(statusText_, text);
    // A live region: read out as it changes (a notification as well would say it twice).
    reader_.liveRegionChanged(statusText_);
  }
  void announce(const std::string& text) override {
    reader_.notify(hwnd_, announcer_, widen(text));
  }
  void showWork(const TaskbarProgress& progress) override;
  void setAndroidIDField(const std::string& text) override { setText(idField_, text); }
  void setProgressRange(int upper) override { SendMessageW(progress_, PBM_SETRANGE32, 0, upper); }
  void setProgressPos(int pos) override {
    SendMessageW(progress_, PBM_SETPOS, static_cast<WPARAM>(pos), 0);
  }
  void appendLog(const std::string& line) override { log_.append(line); }
  void replaceLog(const std::string& text) override { log_.replace(text); }

  // Shows the log lines of the last pass. What is left of a very large burst follows on a timer,
  // whose message comes only after input and painting, so the window stays usable meanwhile.
  void flushLog() {
    if (log_.flush()) SetTimer(hwnd_, kLogFlushTimer, USER_TIMER_MINIMUM, nullptr);
  }

  // After creation: size, lay out, show, and start taking posted work.
  void start(int showCommand) {
    dpi_ = GetDpiForWindow(hwnd_);
    applyFonts();
    TA_MARK("fonts");
    {
      // Texts and fonts stay as they are until the window shows: one measurement of each control
      // serves the minimum size, the limits asked for while sizing, and the layout.
      const layout::MeasureOnce once;
      // The first size is the minimum, inside the work area of the window's monitor.
      RECT r;
      GetWindowRect(hwnd_, &r);
      const RECT work = workAreaOf(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST));
      const SIZE least = minimumOuter(work);
      r = fitInto({r.left, r.top, r.left + least.cx, r.top + least.cy}, least, work);
      TA_MARK("minimum size");
      firstLeast_ = least;  // the limit asked for while sizing: the monitor and texts are the same
      moveTo(r);            // lays out on WM_SIZE
      firstLeast_.reset();
      TA_MARK("sized");
      layoutIfResized();  // no WM_SIZE came when the window had that size already
      TA_MARK("layout");
    }
    // The first showing sends WM_SIZE again, for the size the controls are laid out for already.
    taskbarButtonCreated_ = RegisterWindowMessageW(kTaskbarButtonCreated);
    // Explorer runs at a lower integrity level than the window of a program run as
    // administrator: without this, its TaskbarButtonCreated never arrives there.
    if (taskbarButtonCreated_ != 0) {
      const auto hear = options_.hearFromLowerIntegrity ? options_.hearFromLowerIntegrity
                                                        : hearFromLowerIntegrity;
      hear(hwnd_, taskbarButtonCreated_);
    }
    ShowWindow(hwnd_, showCommand);
    TA_MARK("visible");
    UpdateWindow(hwnd_);
    TA_MARK("window shown");
    activeWindow = this;
    // Keyboard cues (underlined access keys, focus rectangles) as the system's setting and the
    // last input say, as a dialog starts.
    SendMessageW(hwnd_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_INITIALIZE, 0), 0);
    HWND h = hwnd_;
    ui::attach(this, [h] { return PostMessageW(h, kWakeMessage, 0, 0) != 0; });
  }

 private:
  LRESULT handle(UINT msg, WPARAM wp, LPARAM lp);
  void build();
  HWND make(const wchar_t* cls, const std::string& text, DWORD style, int id, DWORD exStyle = 0);
  void applyFonts();
  HFONT fontOf(HWND control) const;
  void layoutNow();
  void layoutIfResized();
  SIZE minimumOuter(const RECT& work) const;
  SIZE outerSizeFor(int clientW, int clientH) const;
  void keepFitting(RECT wanted, const RECT& work);
  void moveTo(const RECT& r);
  void onCommand(int id, int code);
  void onLangChanged();
  void retranslate();
  LRESULT colourStatic(HDC dc, HWND control);
  void drawDot(const DRAWITEMSTRUCT& item);
  void applyCaptions();
  void markDefaultButton();
  LRESULT defaultButtonId();
  // The focus: the control that has it, or the one it goes back to when the window is active again.
  HWND focused() const;
  void focusOn(HWND control);
  void giveFocusBack();
  void forwardToControls(UINT msg, WPARAM wp, LPARAM lp);
  // The focus policy's names for the window's controls, and back.
  FocusControl controlOf(HWND h) const;
  HWND hwndOf(FocusControl c) const;
  void flashIfUnseen();

  static void setText(HWND h, const std::string& utf8) { SetWindowTextW(h, widen(utf8).c_str()); }
  HWND makeHidden(const std::string& text) {
    return CreateWindowExW(0, L"STATIC", widen(text).c_str(), WS_CHILD | SS_NOPREFIX, 0, 0, 0, 0,
                           hwnd_, nullptr, instance_, nullptr);
  }

  HINSTANCE instance_;
  ClickHandlers handlers_;
  MainWindowOptions options_;
  HWND hwnd_ = nullptr;
  UINT dpi_ = 96;
  WindowFonts fonts_;
  Colour dotState_ = kStatusIdle;
  bool highContrast_ = highContrastOn();
  ScreenReader reader_;
  // The focus while the window is not active, given back when it is (at start: Connect).
  HWND keptFocus_ = nullptr;
  FocusPolicy focus_;  // where the focus goes as tasks start and end
  UINT taskbarButtonCreated_ = 0;
  bool taskbarButtonExists_ = false;
  std::unique_ptr<TaskbarButton> taskbar_;
  TaskbarProgress work_;

  HWND headerGroup_ = nullptr, langLabel_ = nullptr, langBox_ = nullptr, info1_ = nullptr,
       info2_ = nullptr, version_ = nullptr;
  HWND deviceGroup_ = nullptr, dot_ = nullptr, statusText_ = nullptr, connect_ = nullptr,
       idCaption_ = nullptr, idField_ = nullptr;
  HWND activationGroup_ = nullptr, install_ = nullptr, remove_ = nullptr, progress_ = nullptr;
  HWND logGroup_ = nullptr;
  // Hidden labels: a control is named by the static just before it in the window order, and
  // these give the progress bar and the log the captions a sighted user reads for them.
  HWND progressName_ = nullptr, logName_ = nullptr;
  HWND announcer_ = nullptr;  // hidden: the live region that carries announced log lines
  LogView log_;
  std::unique_ptr<layout::Item> layout_;
  SIZE laidOut_{-1, -1};  // the client size of the last layout; -1 after a change of fonts
  std::optional<SIZE> firstLeast_;  // the minimum outer size while the first size is set
};

HWND MainWindow::make(const wchar_t* cls, const std::string& text, DWORD style, int id,
                      DWORD exStyle) {
  return CreateWindowExW(exStyle, cls, widen(text).c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0,
                         0, hwnd_, idOf(id), instance_, nullptr);
}

void MainWindow::build() {
  const Lang& l = currentLang();
  constexpr DWORD labelStyle = SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX;
  // Group boxes only draw a frame; they clip the controls drawn over them and stay at the
  // bottom of the z-order, so the controls inside stay visible and clickable.
  constexpr DWORD groupBox = BS_GROUPBOX | WS_CLIPSIBLINGS;

  headerGroup_ = make(L"BUTTON", "", groupBox, kHeaderGroupId);
  // Its access key (Alt+letter) moves the focus to the language box, the next control.
  langLabel_ = make(L"STATIC", "", SS_LEFT | SS_CENTERIMAGE, kLangLabelId);
  langBox_ = make(WC_COMBOBOXW, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, kLangBoxId);
  for (const Lang& item : langs)
    SendMessageW(langBox_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(widen(item.Name).c_str()));
  SendMessageW(langBox_, CB_SETCURSEL, 0, 0);
  info1_ = make(L"STATIC", l.Info1, labelStyle, kInfo1Id);
  info2_ = make(L"STATIC", l.Info2, labelStyle, kInfo2Id);
  version_ = make(L"STATIC", kVersionText, labelStyle, kVersionId);

  deviceGroup_ = make(L"BUTTON", l.Device, groupBox, kDeviceGroupId);
  // Drawn, not text: a screen reader reads the status text beside it, not a character.
  dot_ = make(L"STATIC", "", SS_OWNERDRAW, kStatusDotId);
  statusText_ = make(L"STATIC", l.NoDevice, labelStyle, kStatusTextId);
  // The default button while no unit is identified (markDefaultButton).
  connect_ = make(L"BUTTON", "", BS_DEFPUSHBUTTON | WS_TABSTOP, kConnectId);
  idCaption_ = make(L"STATIC", kIdCaptionText, labelStyle, kIdCaptionId);
  idField_ = make(L"EDIT", "", ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP, kAndroidIdFieldId,
                  WS_EX_CLIENTEDGE);

  activationGroup_ = make(L"BUTTON", l.Activation, groupBox, kActivationGroupId);
  install_ = make(L"BUTTON", "", BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, kInstallId);
  remove_ = make(L"BUTTON", "", BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, kRemoveId);
  progressName_ = makeHidden(l.Activation);
  // Its text shows nowhere; Wine's accessibility names a progress bar by it, Windows by the label.
  progress_ = make(PROGRESS_CLASSW, l.Activation, 0, kProgressId);  // range 0..100, position 0

  logGroup_ = make(L"BUTTON", l.Log, groupBox, kLogGroupId);
  logName_ = makeHidden(l.Log);
  log_.create(hwnd_, kLogViewId, instance_);
  giveDialogKeysToTheWindow(log_.hwnd());
  for (HWND b : {connect_, install_, remove_}) dropStrayCharacters(b, FocusedControl::Button);
  dropStrayCharacters(langBox_, FocusedControl::ChoiceList);
  announcer_ = makeHidden("");
  applyCaptions();
  keptFocus_ = connect_;

  for (HWND g : {headerGroup_, deviceGroup_, activationGroup_, logGroup_})
    SetWindowPos(g, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

  using namespace layout;
  layout_ =
      vbox(Margins{0, 0, 0, 0},
           group(headerGroup_, vbox(Margins{10, 6, 10, 6},
                                    hbox(Margins{0, 0, 0, 0}, label(langLabel_),
                                         combo(langBox_).maxWidth(170), spacer()),
                                    label(info1_), label(info2_), label(version_))),
           group(deviceGroup_,
                 grid(3, Margins{8, 4, 8, 8}, label(dot_).minWidth(20),
                      label(statusText_).minWidth(380).stretch(1), button(connect_).maxWidth(110),
                      label(idCaption_), lineEdit(idField_).span(2))),
           group(activationGroup_, hbox(Margins{8, 4, 8, 8}, button(install_), button(remove_),
                                        progress(progress_).minWidth(180).stretch(1))),
           group(logGroup_, vbox(Margins{8, 4, 8, 8}, textView(log_.hwnd()).stretch(1)))
               .minHeight(260)
               .stretch(1)
               .shrinksFirst())
          .take();
}

void MainWindow::applyFonts() {
  WindowFonts old = std::move(fonts_);  // freed only after every control has the new ones
  fonts_ = makeWindowFonts(dpi_);
  // A control with a font of its own gets only that: a font change makes an edit control measure
  // its text anew.
  EnumChildWindows(
      hwnd_,
      [](HWND child, LPARAM self) {
        const HFONT font = reinterpret_cast<const MainWindow*>(self)->fontOf(child);
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(this));
  laidOut_ = {-1, -1};
  InvalidateRect(hwnd_, nullptr, TRUE);
}

HFONT MainWindow::fontOf(HWND control) const {
  if (control == info1_) return fonts_.infoBold.get();
  if (control == idField_) return fonts_.idField.get();
  if (control == log_.hwnd()) return fonts_.log.get();
  return fonts_.normal.get();
}

// The smallest outer size the window takes at its DPI in the work area `work`: the size the
// window is declared with (640 x 560, or what the texts need), but no larger than the work area,
// so that it fits a small screen at a large scale; where the work area is smaller still, the log
// gives up height first, and no control is cut, however small the work area.
SIZE MainWindow::minimumOuter(const RECT& work) const {
  const layout::MeasureOnce once;
  const layout::Size need = layout_->minSize(dpi_);
  const layout::Size least = layout_->leastSize(dpi_);
  const SIZE wanted = outerSizeFor(std::max(layout::scale(kWidthDip, dpi_), need.w),
                                   std::max(layout::scale(kHeightDip, dpi_), need.h));
  const SIZE floor = outerSizeFor(least.w, least.h);
  return {std::max<LONG>(floor.cx, std::min<LONG>(wanted.cx, work.right - work.left)),
          std::max<LONG>(floor.cy, std::min<LONG>(wanted.cy, work.bottom - work.top))};
}

// Gives the window `wanted` as far as its monitor's work area `work` and its minimum allow.
void MainWindow::keepFitting(RECT wanted, const RECT& work) {
  moveTo(fitInto(wanted, minimumOuter(work), work));
}

void MainWindow::moveTo(const RECT& r) {
  SetWindowPos(hwnd_, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

SIZE MainWindow::outerSizeFor(int clientW, int clientH) const {
  RECT r{0, 0, clientW, clientH};
  AdjustWindowRectExForDpi(&r, static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)), dpi_);
  return {r.right - r.left, r.bottom - r.top};
}

void MainWindow::layoutNow() {
  RECT client;
  GetClientRect(hwnd_, &client);
  const layout::MeasureOnce once;
  layout_->place(client, dpi_);
  laidOut_ = {client.right, client.bottom};
  InvalidateRect(hwnd_, nullptr, TRUE);
}

// A WM_SIZE for the size the controls are laid out for already (the first showing sends one)
// moves nothing.
void MainWindow::layoutIfResized() {
  RECT client;
  GetClientRect(hwnd_, &client);
  if (client.right != laidOut_.cx || client.bottom != laidOut_.cy) layoutNow();
}

void MainWindow::onCommand(int id, int code) {
  // Escape and Enter without a default button: nothing (the window closes only by its close
  // box, Alt+F4 or the system menu).
  if (id == IDCANCEL || id == IDOK) return;
  if (code == BN_CLICKED && (id == kConnectId || id == kInstallId || id == kRemoveId)) {
    focus_.clicked(controlOf(GetDlgItem(hwnd_, id)));
    reportWork([](WorkProgress& w) { w.clicked(); });
  }
  if (code == BN_CLICKED) {
    const std::function<void()>* handler = id == kConnectId   ? &handlers_.onConnect
                                           : id == kInstallId ? &handlers_.onActivate
                                           : id == kRemoveId  ? &handlers_.onUninstall
                                                              : nullptr;
    if (handler && *handler) (*handler)();
  } else if (id == kLangBoxId && code == CBN_SELCHANGE) {
    onLangChanged();
  }
}

void MainWindow::onLangChanged() {
  // CB_ERR (-1) when nothing is selected; an index beyond the list changes nothing either.
  const auto index = static_cast<int32_t>(SendMessageW(langBox_, CB_GETCURSEL, 0, 0));
  if (index < 0 || static_cast<size_t>(index) >= langs.size()) return;
  curLang.store(&langs[static_cast<size_t>(index)], std::memory_order_release);
  retranslate();
  rebuildLog();
}

void MainWindow::retranslate() {
  if (!logGroup_) return;
  const Lang& l = currentLang();
  setText(hwnd_, l.Title);
  applyCaptions();
  setText(info1_, l.Info1);
  setText(info2_, l.Info2);
  setText(deviceGroup_, l.Device);
  setText(activationGroup_, l.Activation);
  setText(logGroup_, l.Log);
  setText(progressName_, l.Activation);
  setText(progress_, l.Activation);
  setText(logName_, l.Log);
  // A status set by Connect keeps the language it was composed in.
  if (!options_.deviceSerial || options_.deviceSerial().empty()) setText(statusText_, l.NoDevice);

  // New captions may need more room than the window has.
  RECT r;
  GetWindowRect(hwnd_, &r);
  const RECT work = workAreaOf(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST));
  const SIZE least = minimumOuter(work);
  if (least.cx > r.right - r.left || least.cy > r.bottom - r.top) keepFitting(r, work);
  layoutNow();
}

LRESULT MainWindow::colourStatic(HDC dc, HWND control) {
  if (control == log_.hwnd() || control == idField_) {
    // Read-only edits keep the look of text fields.
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
  }
  if (control == version_) {
    SetTextColor(dc, versionColour(highContrast_));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
  }
  return DefWindowProcW(hwnd_, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                        reinterpret_cast<LPARAM>(control));
}

void MainWindow::drawDot(const DRAWITEMSTRUCT& item) {
  FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_BTNFACE));
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC, statusDotColour(dotState_, highContrast_));
  const HGDIOBJ old = SelectObject(item.hDC, fonts_.normal.get());
  const std::wstring dot = widen(kStatusDotText);
  RECT r = item.rcItem;
  DrawTextW(item.hDC, dot.c_str(), static_cast<int>(dot.size()), &r,
            DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
  SelectObject(item.hDC, old);
}

// The language label and the three buttons, each with the access key of its caption in the
// current language (none where the caption has no suitable letter).
void MainWindow::applyCaptions() {
  const Lang& l = currentLang();
  const std::vector<std::string> captions{l.LangLabel, l.Connect, l.ActivateBtn, l.UninstallBtn};
  const std::vector<std::optional<size_t>> keys = chooseAccessKeys(captions);
  const HWND controls[] = {langLabel_, connect_, install_, remove_};
  for (size_t i = 0; i < captions.size(); ++i)
    setText(controls[i], withAccessKey(captions[i], keys[i]));
}

// The control that had the focus when the window was left; the log if that one is disabled now.
void MainWindow::giveFocusBack() {
  if (!keptFocus_ || !IsWindowEnabled(keptFocus_)) keptFocus_ = log_.hwnd();
  SetFocus(keptFocus_);
}

HWND MainWindow::focused() const {
  const HWND f = GetFocus();
  return f && IsChild(hwnd_, f) ? f : keptFocus_;
}

// Moves the focus within the window; while another window is active, only where it returns to.
void MainWindow::focusOn(HWND control) {
  keptFocus_ = control;
  const HWND f = GetFocus();
  if (f && (f == hwnd_ || IsChild(hwnd_, f))) SetFocus(control);
}

// Enter presses the focused button, else Connect while no unit is identified, else nothing: it
// never starts Install or Remove from elsewhere.
LRESULT MainWindow::defaultButtonId() {
  const HWND f = GetFocus();
  for (HWND b : {connect_, install_, remove_})
    if (f == b && IsWindowEnabled(b)) return MAKELRESULT(GetDlgCtrlID(b), DC_HASDEFID);
  if (!IsWindowEnabled(install_) && IsWindowEnabled(connect_))
    return MAKELRESULT(kConnectId, DC_HASDEFID);
  return 0;
}

void MainWindow::markDefaultButton() {
  const bool isDefault = !IsWindowEnabled(install_) && !focus_.busy();
  SendMessageW(connect_, BM_SETSTYLE, isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

FocusControl MainWindow::controlOf(HWND h) const {
  if (!h) return FocusControl::None;
  if (h == connect_) return FocusControl::Connect;
  if (h == install_) return FocusControl::Install;
  if (h == remove_) return FocusControl::Remove;
  if (h == log_.hwnd()) return FocusControl::Log;
  return FocusControl::Other;
}

HWND MainWindow::hwndOf(FocusControl c) const {
  switch (c) {
    case FocusControl::Connect:
      return connect_;
    case FocusControl::Install:
      return install_;
    case FocusControl::Remove:
      return remove_;
    case FocusControl::Log:
      return log_.hwnd();
    default:
      return nullptr;
  }
}

// The buttons change; the focus moves as the focus policy says (before a focused button is
// disabled), and a window the user is not looking at flashes when a task has ended.
void MainWindow::setButtons(bool connect, bool install, bool remove) {
  const FocusPolicy::Move move = focus_.buttonsSet({connect, install, remove}, controlOf(focused()),
                                                   dotState_ == kStatusError);
  if (move.focusTo && !move.taskEnded) focusOn(hwndOf(*move.focusTo));
  EnableWindow(connect_, connect);
  EnableWindow(install_, install);
  EnableWindow(remove_, remove);
  if (move.focusTo && move.taskEnded) focusOn(hwndOf(*move.focusTo));
  if (move.taskEnded) flashIfUnseen();
  markDefaultButton();
}

// To every control: the common controls among them (the progress bar, and with version 6 of the
// common controls the buttons, edits and the combo box too); the others ignore it.
void MainWindow::forwardToControls(UINT msg, WPARAM wp, LPARAM lp) {
  const MSG forwarded{nullptr, msg, wp, lp, 0, {}};
  EnumChildWindows(
      hwnd_,
      [](HWND child, LPARAM m) {
        const MSG& f = *reinterpret_cast<const MSG*>(m);
        SendMessageW(child, f.message, f.wParam, f.lParam);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&forwarded));
}

void MainWindow::flashIfUnseen() {
  if (GetForegroundWindow() == hwnd_) return;
  FLASHWINFO flash{sizeof flash, hwnd_, FLASHW_ALL | FLASHW_TIMERNOFG, 0, 0};
  FlashWindowEx(&flash);
}

void MainWindow::showWork(const TaskbarProgress& progress) {
  work_ = progress;
  if (!taskbarButtonExists_) return;  // shown once the shell has made the button
  if (!taskbar_) {
    if (progress.mode == TaskbarMode::None) return;  // nothing shown yet: nothing to clear
    taskbar_ = options_.taskbarButton ? options_.taskbarButton(hwnd_) : shellTaskbarButton(hwnd_);
    if (!taskbar_) return;
  }
  taskbar_->show(progress);
}

LRESULT MainWindow::handle(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == taskbarButtonCreated_ && msg != 0) {
    // Also after Explorer restarts: a new button, and the object of the old one is stale.
    taskbarButtonExists_ = true;
    taskbar_.reset();
    showWork(work_);
    return 0;
  }
  switch (msg) {
    case WM_ACTIVATE:
      if (LOWORD(wp) == WA_INACTIVE) {
        const HWND f = GetFocus();
        if (f && IsChild(hwnd_, f)) keptFocus_ = f;
      } else if (!HIWORD(wp)) {  // not while minimised
        giveFocusBack();
      }
      return 0;
    case WM_SETFOCUS:
      giveFocusBack();
      return 0;
    case DM_GETDEFID:
      return defaultButtonId();
    case WM_NEXTDLGCTL: {
      // As a dialog moves the focus: to the control given, or to the next (previous) tab stop.
      // Wine's dialog keys send it for a label's access key (to the label, then on).
      const HWND f = GetFocus();
      const HWND to = LOWORD(lp)
                          ? reinterpret_cast<HWND>(wp)
                          : GetNextDlgTabItem(hwnd_, f && IsChild(hwnd_, f) ? f : nullptr, wp != 0);
      if (to) focusOn(to);
      return 0;
    }
    case WM_DRAWITEM:
      if (wp != kStatusDotId) break;
      drawDot(*reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
      return TRUE;
    case WM_SYSCOLORCHANGE:
      // The common controls take the new colours only from their top-level window.
      forwardToControls(msg, wp, lp);
      [[fallthrough]];
    case WM_SETTINGCHANGE:
    case WM_THEMECHANGED:
      highContrast_ = highContrastOn();
      InvalidateRect(hwnd_, nullptr, TRUE);
      for (HWND h : {dot_, version_}) InvalidateRect(h, nullptr, TRUE);
      break;
    case WM_CREATE:
      TA_MARK("window created");
      build();
      TA_MARK("controls created");
      return 0;
    case WM_SIZE:
      if (layout_) layoutIfResized();
      return 0;
    case WM_GETMINMAXINFO: {
      if (!layout_) break;
      const SIZE least =
          firstLeast_
              ? *firstLeast_
              : minimumOuter(workAreaOf(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST)));
      auto* info = reinterpret_cast<MINMAXINFO*>(lp);
      info->ptMinTrackSize = {least.cx, least.cy};
      return 0;
    }
    case WM_DPICHANGED: {
      dpi_ = HIWORD(wp);
      applyFonts();
      // The suggested rectangle keeps the window's size in inches; on a small screen at a large
      // scale that can be more than the new monitor's work area.
      const RECT suggested = *reinterpret_cast<const RECT*>(lp);
      const RECT work = workAreaOf(MonitorFromRect(&suggested, MONITOR_DEFAULTTONEAREST));
      moveTo(placeForNewDpi(suggested, minimumOuter(work), work, IsZoomed(hwnd_) != 0));
      layoutNow();
      return 0;
    }
    case WM_CTLCOLORSTATIC:
      return colourStatic(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp));
    case WM_COMMAND:
      onCommand(LOWORD(wp), HIWORD(wp));
      return 0;
    case kWakeMessage:
      runPostedWork();
      return 0;
    case WM_TIMER:
      if (wp != kLogFlushTimer) break;
      KillTimer(hwnd_, kLogFlushTimer);
      flushLog();
      return 0;
    case WM_DESTROY:
      if (activeWindow == this) {
        activeWindow = nullptr;
        ui::attach(nullptr, {});  // later posts wait in the queue, touching no control
      }
      if (options_.quitOnDestroy) PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, msg, wp, lp);
}

LRESULT CALLBACK MainWindow::windowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    // The window takes ownership of its object here and frees it on WM_NCDESTROY.
    auto* holder = static_cast<std::unique_ptr<MainWindow>*>(
        reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    MainWindow* self = holder->release();
    self->hwnd_ = h;
    SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(h, GWLP_USERDATA));
  if (!self) return DefWindowProcW(h, msg, wp, lp);
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(h, GWLP_USERDATA, 0);
    const LRESULT r = DefWindowProcW(h, msg, wp, lp);
    delete self;
    return r;
  }
  return self->handle(msg, wp, lp);
}

bool registerClass(HINSTANCE instance) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  if (GetClassInfoExW(instance, kClassName, &wc)) return true;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = MainWindow::windowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = kClassName;
  return RegisterClassExW(&wc) != 0;
}

}  // namespace

HWND createMainWindow(HINSTANCE instance, ClickHandlers handlers, MainWindowOptions options) {
  if (!registerClass(instance)) return nullptr;
  TA_MARK("class registered");
  const int showCommand = options.showCommand;
  auto window = std::make_unique<MainWindow>(instance, std::move(handlers), std::move(options));
  MainWindow* raw = window.get();
  // No WS_CLIPCHILDREN: group boxes draw only their frame, so the window's own background
  // must be painted beneath them.
  const HWND h = CreateWindowExW(0, kClassName, widen(currentLang().Title).c_str(),
                                 WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, nullptr, nullptr, instance, &window);
  // On failure after WM_NCCREATE the window has freed its object already; before, `window`
  // still owns it.
  if (!h) return nullptr;
  raw->start(showCommand);
  return h;
}

void runPostedWork() {
  ui::runPosted();
  if (activeWindow) activeWindow->flushLog();
}

bool pumpOneMessage(HWND mainWindow) {
  MSG msg;
  if (GetMessageW(&msg, nullptr, 0, 0) <= 0) return false;
  // Tab and arrow keys move between the controls as in a dialog.
  if (!IsDialogMessageW(mainWindow, &msg)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  runPostedWork();
  return true;
}

void runMessageLoop(HWND mainWindow) {
  // A benchmark's build reports its start-up marks once the first paint has been made: when the
  // queue first holds nothing, neither input nor painting.
  bool reported = false;
  do {
    if constexpr (marks::kOn) {
      MSG msg;
      if (!reported && !PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        reported = true;
        TA_MARK("first idle");
        TA_MARKS_REPORT();
      }
    }
  } while (pumpOneMessage(mainWindow));
}

}  // namespace ta
