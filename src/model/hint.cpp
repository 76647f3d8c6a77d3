#include "model/hint.h"

#include "model/text_format.h"
#include "model/ui.h"

namespace ta {

std::string renderHint(const Hint& hint, const Lang& lang) {
  std::string line =
      formatText(lang.*hint.text, {hint.argText ? std::string(lang.*hint.argText) : hint.arg});
  if (hint.frame) line = formatText(lang.*hint.frame, {line});
  return line;
}

void logHint(const std::optional<Hint>& hint) {
  if (!hint) return;
  logOutcome([h = *hint](const Lang& l) { return renderHint(h, l); });
}

}  // namespace ta
