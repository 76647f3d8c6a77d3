#include "model/hint.h"

#include "model/text_format.h"
#include "model/ui.h"

namespace ta {

void logHint(const std::optional<Hint>& hint) {
  if (!hint) return;
  logL([h = *hint](const Lang& l) {
    return formatText(l.*h.text, {h.argText ? std::string(l.*h.argText) : h.arg});
  });
}

}  // namespace ta
