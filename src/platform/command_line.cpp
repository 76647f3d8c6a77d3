/*
 * Joins a quoted program path and arguments passed through quoteArgument into one line, refusing
 * first the text that no quoting could carry.
 */
#include "platform/command_line.h"

namespace ta {

std::string quoteArgument(std::string_view arg) {
  // An empty argument needs its quotes, or it would vanish from the line.
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos)
    return std::string(arg);
  std::string out = "\"";
  // Backslashes are held back until the next character shows whether to double them: in a\"b one
  // precedes the quote, so 2 * 1 + 1 = 3 are written, the last escaping the quote.
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows them.
    out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  // The closing quote follows: double the trailing run so it stays literal.
  out.append(2 * backslashes, '\\');
  out += '"';
  return out;
}

Result<std::string> buildCommandLine(std::string_view program,
                                     const std::vector<std::string>& args) {
  if (program.empty() || program.find('"') != std::string_view::npos)
    return Error{"invalid program path: " + std::string(program)};
  if (program.find('\0') != std::string_view::npos)
    return Error{"invalid program path: contains a NUL character"};
  std::string line = "\"" + std::string(program) + "\"";
  for (const std::string& arg : args) {
    if (arg.find('\0') != std::string::npos)
      return Error{"invalid argument: contains a NUL character"};
    line += ' ';
    line += quoteArgument(arg);
  }
  return line;
}

}  // namespace ta
