/*
 * Works out from the changes of three buttons when a task starts and ends, and where the focus
 * then goes. clicked must come before the change that disables the buttons, because afterTask
 * starts from the button it stored. buttonsSet carries that button, busy_ and parked_ from the
 * start to the end of a task.
 */
#include "model/focus_policy.h"

namespace ta {
namespace {

bool isButton(FocusControl c) {
  return c == FocusControl::Connect || c == FocusControl::Install || c == FocusControl::Remove;
}

bool enabled(FocusControl c, ButtonStates s) {
  switch (c) {
    case FocusControl::Connect:
      return s.connect;
    case FocusControl::Install:
      return s.install;
    case FocusControl::Remove:
      return s.remove;
    default:
      return false;
  }
}

}  // namespace

void FocusPolicy::clicked(FocusControl button) {
  if (isButton(button)) startedBy_ = button;
}

FocusControl FocusPolicy::afterTask(ButtonStates s, bool failed) const {
  FocusControl next = startedBy_;
  if (startedBy_ == FocusControl::Connect)
    next = s.install && !failed ? FocusControl::Install : FocusControl::Connect;
  // With only Remove enabled after an Install, Install and Connect both fail here and the log is
  // left.
  if (!enabled(next, s)) next = s.connect ? FocusControl::Connect : FocusControl::Log;
  return next;
}

FocusPolicy::Move FocusPolicy::buttonsSet(ButtonStates s, FocusControl focused, bool failed) {
  Move move;
  const bool starts = !s.connect && !s.install && !s.remove;
  if (starts && !busy_ && (isButton(focused) || focused == FocusControl::None)) {
    move.focusTo = FocusControl::Log;
    parked_ = true;
  }
  const bool ended = busy_ && !starts;
  busy_ = starts;
  if (ended) {
    if (parked_ && focused == FocusControl::Log) move.focusTo = afterTask(s, failed);
    move.taskEnded = true;
    parked_ = false;
    startedBy_ = FocusControl::None;
  }
  return move;
}

}  // namespace ta
