/*
 * Walks the pattern once, putting the next argument in place of each "%d" or "%s".
 */
#include "model/text_format.h"

namespace ta {

std::string formatText(std::string_view pattern, std::initializer_list<FormatArg> args) {
  std::string out;
  out.reserve(pattern.size() + 32);
  auto next = args.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c != '%' || i + 1 == pattern.size()) {
      out += c;
      continue;
    }
    const char kind = pattern[i + 1];
    if (kind == '%') {
      out += '%';
      ++i;
    } else if ((kind == 'd' || kind == 's') && next != args.end()) {
      // The argument's own type decides how it is written, not the letter.
      if (const auto* n = std::get_if<int64_t>(&*next)) {
        out += std::to_string(*n);
      } else {
        out += std::get<std::string_view>(*next);
      }
      ++next;
      ++i;
    } else {
      // No argument left, or another letter: the "%" is kept and the letter follows in the next
      // pass.
      out += c;
    }
  }
  return out;
}

}  // namespace ta
