// The line after a failure line that names the failure's cause in plain words and the next thing
// to do, in the language it is rendered in (so it follows a language switch like every line).
#pragma once

#include <optional>
#include <string>

#include "model/lang.h"

namespace ta {

// One hint: a text field of Lang, and the texts its "%s" take, if it has any: a fixed text (a
// host, a step's name, a program's name), or, with argText, a text of the language the line is
// rendered in (a button's caption), or both, the fixed text first; and, if it has one, a frame: a
// text field whose one "%s" takes the rendered hint (the set-up of adb puts what a new start does
// around the cause).
struct Hint {
  LangText text;
  std::string arg;
  LangText argText = nullptr;
  LangText frame = nullptr;

  friend bool operator==(const Hint& a, const Hint& b) {
    return a.text == b.text && a.arg == b.arg && a.argText == b.argText && a.frame == b.frame;
  }
};

// The hint's line in `lang`.
std::string renderHint(const Hint& hint, const Lang& lang);

// Logs the hint's line as an outcome line (announced to a screen reader); a cause that could not be
// told (no hint) logs nothing.
void logHint(const std::optional<Hint>& hint);

}  // namespace ta
