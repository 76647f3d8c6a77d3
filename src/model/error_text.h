// The program's own error texts in the user's language. The layers below compose each error's
// text in English and say what it is (Error::fault, code, subject, detail); the text is composed
// again here from the language record, once, in the language of the moment, where the failure
// line is composed (like `Timeout` and `DownloadErr`). The system's own words (FormatMessage,
// already in the user's Windows language), paths, hosts, addresses and HTTP codes stay as they
// are; an error the program does not know (adb's words) keeps its text.
#pragma once

#include <string>

#include "model/lang.h"
#include "platform/result.h"

namespace ta {

// In English exactly error.text.
std::string localErrorText(const Error& error, const Lang& lang);

}  // namespace ta
