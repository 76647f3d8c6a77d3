/*
 * Replays one click and a series of button changes on a FocusPolicy and checks each answer. The
 * policy does not track the focus, so every change states where it is: Log where the earlier move
 * was carried out, Other where the user went elsewhere. The expected values come from the table,
 * except busy, which is derived from the button states.
 */
#include "model/focus_policy.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace ta {
namespace {

using enum FocusControl;

constexpr ButtonStates kAllOff{false, false, false};
constexpr ButtonStates kConnectOnly{true, false, false};
constexpr ButtonStates kAllOn{true, true, true};

// One change of the buttons, with where the focus is at that moment, and what it gives.
struct Change {
  ButtonStates states;
  FocusControl focused;
  bool failed;
  // nullopt means that the focus is not touched, which differs from Log: a task that ends with
  // only Remove enabled expects an explicit move to the log.
  std::optional<FocusControl> focusTo;
  bool taskEnded;
};

// A click (or none) and the changes of the buttons that follow it, one after the other.
TEST(FocusPolicy, TheFocusGoesToTheLogWhileATaskRunsThenOnToTheNaturalNextControl) {
  const struct {
    const char* what;
    FocusControl clicked;
    std::vector<Change> changes;
  } cases[] = {
      {"Connect identifies the unit: on to Install",
       Connect,
       {{kAllOff, Connect, false, Log, false}, {kAllOn, Log, false, Install, true}}},
      {"Connect fails: back to Connect",
       Connect,
       {{kAllOff, Connect, false, Log, false}, {kConnectOnly, Log, true, Connect, true}}},
      {"Connect fails after an earlier one identified a unit: Connect, not Install",
       Connect,
       {{kAllOff, Connect, false, Log, false}, {kAllOn, Log, true, Connect, true}}},
      {"Install: back to Install",
       Install,
       {{kAllOff, Install, false, Log, false}, {kAllOn, Log, true, Install, true}}},
      {"Remove: back to Remove",
       Remove,
       {{kAllOff, Remove, false, Log, false}, {kAllOn, Log, false, Remove, true}}},
      {"the pressed button stays disabled: Connect",
       Install,
       {{kAllOff, Install, false, Log, false}, {kConnectOnly, Log, false, Connect, true}}},
      {"neither the pressed button nor Connect is enabled at the end: the log",
       Install,
       {{kAllOff, Install, false, Log, false}, {{false, false, true}, Log, false, Log, true}}},
      {"no control had the focus (the window was never active): the log, then on",
       Connect,
       {{kAllOff, None, false, Log, false}, {kAllOn, Log, false, Install, true}}},
      {"the focus was on the language box: it stays there",
       Connect,
       {{kAllOff, Other, false, std::nullopt, false}, {kAllOn, Other, false, std::nullopt, true}}},
      {"the user moved the focus during the task: it stays where the user put it",
       Connect,
       {{kAllOff, Connect, false, Log, false}, {kAllOn, Other, false, std::nullopt, true}}},
      {"a second disabling while the task runs moves nothing",
       Remove,
       {{kAllOff, Remove, false, Log, false},
        {kAllOff, Log, false, std::nullopt, false},
        {kAllOn, Log, false, Remove, true}}},
      {"buttons set while no task runs (the start): nothing moves, no task ends",
       None,
       {{kConnectOnly, Connect, false, std::nullopt, false}}},
      {"a task no click started (the start-up's work): on to Connect",
       None,
       {{kAllOff, Connect, false, Log, false}, {kConnectOnly, Log, false, Connect, true}}},
      {"each task is judged by its own click: Connect after an earlier Install",
       Install,
       {{kAllOff, Install, false, Log, false},
        {kAllOn, Log, false, Install, true},
        {kAllOff, Connect, false, Log, false},
        {kConnectOnly, Log, true, Connect, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new policy for each case, so that nothing carries over; within a case it is kept, as the
    // second task of the last case needs.
    FocusPolicy policy;
    // Called once for a case, and None is ignored. The second task of the last case therefore has
    // no click: the end of the first cleared startedBy_, and Connect comes from the fallback in
    // afterTask.
    policy.clicked(c.clicked);
    for (size_t i = 0; i < c.changes.size(); ++i) {
      SCOPED_TRACE(i);
      const Change& ch = c.changes[i];
      const FocusPolicy::Move move = policy.buttonsSet(ch.states, ch.focused, ch.failed);
      EXPECT_EQ(move.focusTo, ch.focusTo);
      EXPECT_EQ(move.taskEnded, ch.taskEnded);
      // Holds after every change, also a repeated disabling, since busy_ follows the three states
      // alone.
      EXPECT_EQ(policy.busy(), !ch.states.connect && !ch.states.install && !ch.states.remove);
    }
  }
}

}  // namespace
}  // namespace ta
