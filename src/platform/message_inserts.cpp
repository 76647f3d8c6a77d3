/*
 * Copies the message in one pass and replaces each insert sequence as it is met. The subject is
 * appended but never scanned, so a "%1" inside a path survives.
 */
#include "platform/message_inserts.h"

namespace ta {
namespace {

constexpr std::string_view kUnknown = "\xE2\x80\xA6";  // "…"

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string fillInserts(std::string_view message, std::string_view subject) {
  std::string out;
  out.reserve(message.size() + subject.size());
  size_t i = 0;
  while (i < message.size()) {
    if (message[i] != '%' || i + 1 == message.size() || !isDigit(message[i + 1])) {
      out += message[i++];
      continue;
    }
    // An insert number has one or two digits ("%123" is insert 12, then "3").
    size_t end = i + 1;
    int number = 0;
    while (end < message.size() && end < i + 3 && isDigit(message[end]))
      number = number * 10 + (message[end++] - '0');
    if (end < message.size() && message[end] == '!') {  // "%1!s!": a printf format follows
      const size_t close = message.find('!', end + 1);
      // Without a closing "!" end stays where it is, so "%1!s" gives the subject followed by "!s".
      if (close != std::string_view::npos) end = close + 1;
    }
    // Number 0 takes neither branch, which is how "%0" vanishes.
    if (number == 1 && !subject.empty())
      out += subject;
    else if (number != 0)
      out += kUnknown;
    i = end;
  }
  return out;
}

}  // namespace ta
