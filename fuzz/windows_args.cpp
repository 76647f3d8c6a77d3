/*
 * Splits a command line in one left-to-right pass over a shared index: the program name is taken
 * first under its own simpler rule, then each argument is built until an unquoted blank or the end
 * of the line.
 */
#include "windows_args.h"

namespace ta::fuzz {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> splitWindowsCommandLine(std::string_view line) {
  std::vector<std::string> args;
  size_t p = 0;

  std::string program;
  if (p < line.size() && line[p] == '"') {
    const size_t close = line.find('"', p + 1);
    program = std::string(line.substr(
        p + 1, close == std::string_view::npos ? std::string_view::npos : close - p - 1));
    p = close == std::string_view::npos ? line.size() : close + 1;
  } else {
    while (p < line.size() && !isBlank(line[p])) program += line[p++];
  }
  args.push_back(std::move(program));

  for (;;) {
    while (p < line.size() && isBlank(line[p])) ++p;
    if (p >= line.size()) break;
    std::string arg;
    // Created once a non-blank byte is seen, so a bare "" still yields an empty argument.
    bool quoted = false;
    while (p < line.size()) {
      size_t backslashes = 0;
      while (p < line.size() && line[p] == '\\') ++backslashes, ++p;
      if (p < line.size() && line[p] == '"') {
        // Three backslashes before a quote: 3 / 2 keeps one, and the odd one left makes the quote
        // literal without changing `quoted`.
        arg.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          arg += '"';
        } else if (quoted && p + 1 < line.size() && line[p + 1] == '"') {
          arg += '"';
          ++p;
        } else {
          quoted = !quoted;
        }
        ++p;
        continue;
      }
      arg.append(backslashes, '\\');
      if (p >= line.size() || (!quoted && isBlank(line[p]))) break;
      arg += line[p++];
    }
    args.push_back(std::move(arg));
  }
  return args;
}

}  // namespace ta::fuzz
