// What a character typed on the keyboard does in the window, by the kind of control that has the
// focus. The dialog keys of Windows take a character typed without Alt on a control that takes no
// text as its access key: a letter typed on a button would press another button, and on the
// language box it would pick the first language whose name starts with it. In a window that
// changes a car's unit a stray letter does nothing: an access key needs Alt (with Alt the
// character comes as a system character, which passes on), the language box changes only by the
// arrow keys and the mouse (a language's name is written in its own script, which the keyboard
// may not have), and Space, Enter, Tab and the arrows are keys, not characters, and keep working.
// Portable.
#pragma once

namespace ta {

enum class FocusedControl {
  Button,      // a push button
  ChoiceList,  // the language box, a drop-down list
  TextField,   // an edit control, which takes text (read-only ones ignore it themselves)
};

// True when the character `c` (UTF-16 code unit or code point), typed with the focus on
// `focused`, is dropped before the dialog keys or the control see it. `withAlt`: it came with Alt
// held, as an access key (WM_SYSCHAR).
bool dropsTypedCharacter(FocusedControl focused, char32_t c, bool withAlt);

}  // namespace ta
