// Building a Windows command line from a program path and an argument list, so that the child's
// C runtime (and CommandLineToArgvW) splits it back into exactly those arguments. Portable: the
// text stays UTF-8 here and is widened only where the process is started.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace ta {

// One argument as the parsers read it back: unchanged when it has no blank, tab, line break or
// double quote and is not empty; otherwise in double quotes, with each quote escaped and every
// run of backslashes doubled where it precedes a quote or the closing quote.
std::string quoteArgument(std::string_view arg);

// The program path, then each argument, separated by single blanks. The path is always quoted:
// the parsers read the first word up to the next quote, with no escapes, so a path holding a
// double quote (never valid on Windows) is refused, as is a NUL byte anywhere (it would end the
// command line early).
Result<std::string> buildCommandLine(std::string_view program,
                                     const std::vector<std::string>& args);

}  // namespace ta
