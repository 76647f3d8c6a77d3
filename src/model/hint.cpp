/*
 * Renders a hint in a given language and logs it as a function, so the line can be rendered again
 * later.
 */
#include "model/hint.h"

#include "model/text_format.h"
#include "model/ui.h"

namespace ta {

std::string renderHint(const Hint& hint, const Lang& lang) {
  const char* text = lang.*hint.text;
  std::string line;
  // An empty arg is skipped beside argText, or it would fill the first "%s" in the caption's
  // place.
  if (!hint.argText)
    line = formatText(text, {hint.arg});
  else if (hint.arg.empty())
    line = formatText(text, {lang.*hint.argText});
  else
    line = formatText(text, {hint.arg, lang.*hint.argText});
  if (hint.frame) line = formatText(lang.*hint.frame, {line});
  return line;
}

void logHint(const std::optional<Hint>& hint) {
  if (!hint) return;
  logOutcome([h = *hint](const Lang& l) { return renderHint(h, l); });
}

}  // namespace ta
