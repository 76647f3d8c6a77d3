// The hint after a failure the program saw itself (the network, the services, the files of this
// PC): told from the error's fault and code, never from its text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/hint.h"
#include "platform/result.h"

namespace ta {

std::optional<Hint> systemFailureHint(const Error& error);

// The hint after a failure of adb's set-up or start (the "ADB: " line): a failed download of
// Google's adb names its cause and says that only a new start of the program tries again (the
// set-up's outcome holds for the process); a program that does not start any more was most
// likely taken away by an antivirus.
std::optional<Hint> adbSetUpHint(const Error& error);

// The drive of a path as the user names it: "C:" of "C:\Users\…", "\\server\share" of a UNC
// path; else the path's folder.
std::string driveOf(std::string_view path);

}  // namespace ta
