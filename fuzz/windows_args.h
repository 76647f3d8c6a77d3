// How a Windows program's C runtime splits its command line into arguments, written from the
// documented rules as a test oracle for the command-line builder. Byte-wise on UTF-8: every
// character the rules look at (blank, tab, quote, backslash) is one byte that never occurs
// inside a multi-byte sequence, so splitting bytes gives the same result as splitting UTF-16.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ta::fuzz {

// The program name, then the arguments. The program name runs to the next quote when it
// starts with one (no escapes; the builder always puts a blank after the closing quote), else
// to the next blank or tab. After it, arguments are
// separated by blanks and tabs; 2n backslashes before a quote give n backslashes and the
// quote opens or closes a quoted part, 2n+1 give n backslashes and a literal quote, other
// backslashes are literal, and inside a quoted part "" gives a literal quote.
std::vector<std::string> splitWindowsCommandLine(std::string_view line);

}  // namespace ta::fuzz
