// Where the keyboard focus goes while Connect, Install and Remove run. The window only moves the
// focus where this says (main_window_win.cpp); every decision is here. Portable; used on the UI
// thread only.
#pragma once

#include <optional>

namespace ta {

// The controls the decisions speak of; any other control of the window is Other.
enum class FocusControl { None, Connect, Install, Remove, Log, Other };

struct ButtonStates {
  bool connect = false, install = false, remove = false;
};

class FocusPolicy {
 public:
  // A click on Connect, Install or Remove: the task it starts is that button's.
  void clicked(FocusControl button);

  struct Move {
    std::optional<FocusControl> focusTo;  // where the focus goes now, if anywhere
    bool taskEnded = false;               // a task has just ended
  };

  // The three buttons take `states`. `focused` is the control that has the focus, or the one it
  // goes back to while another window is active (None: no control). `failed`: the status shows
  // the error. All three disabled starts a task: a focused button (or no focus at all) hands the
  // focus to the log, which stays usable. The next change ends it: if the focus is still where
  // the start put it, it goes on to the natural next control (Install after a Connect that
  // identified the unit, Connect after one that failed, the pressed button after Install or
  // Remove), or, where that one is disabled, to Connect or else the log. Focus the user moved
  // meanwhile stays where it is.
  Move buttonsSet(ButtonStates states, FocusControl focused, bool failed);

  // A task runs: from the disabling of the three buttons until they are enabled again.
  bool busy() const { return busy_; }

 private:
  FocusControl afterTask(ButtonStates states, bool failed) const;

  bool busy_ = false;
  bool parked_ = false;  // the start of the running task put the focus on the log
  FocusControl startedBy_ = FocusControl::None;
};

}  // namespace ta
