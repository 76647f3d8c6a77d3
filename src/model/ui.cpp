#include "model/ui.h"

#include <atomic>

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

void logL(Render render) {
  ui::post([render = std::move(render)]() mutable {
    // The time stamp is the moment the UI thread adds the line.
    const std::string line = ui::logBook().add(localTimeOfDay(), std::move(render), currentLang());
    if (View* v = ui::view()) v->appendLog(line);
  });
}

void logMsg(std::string text) {
  logL([text = std::move(text)](const Lang&) { return text; });
}

void logTaskNotStarted(std::string reason) {
  logL([reason = std::move(reason)](const Lang& l) { return formatText(l.TaskErr, {reason}); });
}

void rebuildLog() {
  ui::logBook().renderAll(currentLang(), [](const std::string& text) {
    if (View* v = ui::view()) v->replaceLog(text);
  });
}

}  // namespace ta
