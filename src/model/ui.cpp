/*
 * Carries status, button, log and progress changes from the program's work to the window through
 * one shared queue. A posted closure looks up the view when it runs, not when it is posted. Before
 * a view is attached, log lines and work progress are still recorded, while button and status
 * changes are lost.
 */
#include "model/ui.h"

#include <atomic>

#include "model/error_text.h"
#include "model/text_format.h"
#include "model/ui_queue.h"

namespace ta {
namespace {

UiQueue& queue() {
  static UiQueue q;
  return q;
}

std::atomic<View*> attachedView{nullptr};

}  // namespace

namespace ui {

void attach(View* view, std::function<bool()> wake) {
  // The view goes in first: setWaker may wake at once for tasks queued earlier, and they need to
  // find it.
  attachedView.store(view);
  queue().setWaker(std::move(wake));
}

void post(std::function<void()> fn) { queue().post(std::move(fn)); }

size_t runPosted() { return queue().runPending(); }

View* view() { return attachedView.load(); }

LogBook& logBook() {
  static LogBook book;
  return book;
}

}  // namespace ui

void setButtons(bool connect, bool install, bool remove) {
  ui::post([=] {
    if (View* v = ui::view()) v->setButtons(connect, install, remove);
  });
}

void setStatus(Colour dot, std::string text) {
  ui::post([dot, text = std::move(text)] {
    if (View* v = ui::view()) v->setStatus(dot, text);
  });
}

namespace {

void postLine(Render render, bool announce) {
  ui::post([render = std::move(render), announce]() mutable {
    // Rendered before `render` is moved into the log book on the next statement.
    const std::string said = announce ? render(currentLang()) : std::string();
    // The time stamp is the moment the UI thread adds the line.
    const std::string line = ui::logBook().add(localTimeOfDay(), std::move(render), currentLang());
    View* v = ui::view();
    if (!v) return;
    v->appendLog(line);
    if (announce) v->announce(said);
  });
}

WorkProgress& work() {
  static WorkProgress progress;  // UI thread only
  return progress;
}

}  // namespace

void logL(Render render) { postLine(std::move(render), false); }

void logOutcome(Render render) { postLine(std::move(render), true); }

void reportWork(std::function<void(WorkProgress&)> change) {
  ui::post([change = std::move(change)] {
    // The change is applied even without a view, so a later showWork starts from the full state.
    change(work());
    if (View* v = ui::view()) v->showWork(work().shown());
  });
}

void logMsg(std::string text) {
  logL([text = std::move(text)](const Lang&) { return text; });
}

void logTaskNotStarted(const Error& reason) {
  // The reason's text is fixed in the language of this call; when the log is rendered again,
  // TaskErr alone follows the new language.
  logOutcome([text = localErrorText(reason, currentLang())](const Lang& l) {
    return formatText(l.TaskErr, {text});
  });
}

void rebuildLog() {
  ui::logBook().renderAll(currentLang(), [](const std::string& text) {
    if (View* v = ui::view()) v->replaceLog(text);
  });
}

}  // namespace ta
