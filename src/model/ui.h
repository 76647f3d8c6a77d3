// What the program's work may ask of the window. Every operation here posts to the UI thread
// and returns at once; none touches a control. Callable from any thread, the UI thread included
// (a click handler's posts take effect after it returns, before the next input message).
#pragma once

#include <functional>
#include <string>

#include "model/lang.h"
#include "model/log_book.h"
#include "model/status_colours.h"
#include "model/work_progress.h"
#include "platform/result.h"

namespace ta {

// The window's side of the posting rule. Implemented by the main window, and by a recording
// fake in tests. Every method runs on the UI thread.
class View {
 public:
  virtual ~View() = default;
  virtual void setButtons(bool connect, bool install, bool remove) = 0;
  // A new status is also said to a screen reader (the status text is a live region).
  virtual void setStatus(Colour dot, const std::string& text) = 0;
  virtual void setAndroidIDField(const std::string& text) = 0;
  virtual void setProgressRange(int upper) = 0;  // PBM_SETRANGE32 0..upper
  virtual void setProgressPos(int pos) = 0;      // PBM_SETPOS
  virtual void appendLog(const std::string& line) = 0;
  virtual void replaceLog(const std::string& text) = 0;
  // Says `text` to a screen reader: an outcome line of the log.
  virtual void announce(const std::string& text) = 0;
  // What the taskbar button shows of long work.
  virtual void showWork(const TaskbarProgress& progress) = 0;
};

namespace ui {

// UI thread, once the window exists: from now on posted work reaches `view`, woken by `wake`
// (which returns false when the wake-up could not be delivered).
void attach(View* view, std::function<bool()> wake);

// Posts `fn` to the UI thread.
void post(std::function<void()> fn);

// UI thread: runs the work posted so far, in posting order.
size_t runPosted();

// UI thread: the attached view (nullptr before attach).
View* view();

// The activity log's entries.
LogBook& logBook();

}  // namespace ui

// Posts the enabled states of the Connect, Install and Remove buttons.
void setButtons(bool connect, bool install, bool remove);

// Posts the status dot's colour and the status text (a finished text; never re-rendered).
void setStatus(Colour dot, std::string text);

// Appends a language-dependent line to the activity log (posted; time-stamped on the UI thread).
void logL(Render render);

// Appends an outcome line (a result, a failure, a hint, "Done!", the start of a long wait): as
// logL, and the line, rendered in the language of the moment, is announced to a screen reader.
void logOutcome(Render render);

// Posts a change to what the taskbar button shows of long work (WorkProgress, UI thread).
void reportWork(std::function<void(WorkProgress&)> change);

// Appends a literal line that reads the same in every language.
void logMsg(std::string text);

// Appends the line for work that could not be started (TaskErr), with the reason
// (runInBackground's error) after it, composed in the language of the moment.
void logTaskNotStarted(const Error& reason);

// UI thread: shows the whole log again in the current language.
void rebuildLog();

}  // namespace ta
