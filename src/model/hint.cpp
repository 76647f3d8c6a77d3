#include "model/hint.h"

#include "model/text_format.h"
#include "model/ui.h"

namespace ta {

void logHint(const std::optional<Hint>& hint) {
  if (!hint) return;
  logOutcome([h = *hint](const Lang& l) { return formatText(l.*h.text, {h.arg}); });
}

}  // namespace ta
