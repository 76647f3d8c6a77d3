// The line after a failure line that names the failure's cause in plain words and the next thing
// to do, in the language it is rendered in (so it follows a language switch like every line).
#pragma once

#include <optional>
#include <string>

#include "model/lang.h"

namespace ta {

// One hint: a text field of Lang, and the text its one "%s" takes (a host, a step's name, a
// program's name), if it has one.
struct Hint {
  LangText text;
  std::string arg;

  friend bool operator==(const Hint& a, const Hint& b) {
    return a.text == b.text && a.arg == b.arg;
  }
};

// Logs the hint's line as an outcome line (announced to a screen reader); a cause that could not be
// told (no hint) logs nothing.
void logHint(const std::optional<Hint>& hint);

}  // namespace ta
