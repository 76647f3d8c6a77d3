// System messages with their inserts filled. Portable.
#pragma once

#include <string>
#include <string_view>

namespace ta {

// `message` as the system gives it without its inserts filled ("%1 is not a valid Win32
// application."), with every insert sequence replaced: "%1" (also "%1!format!") by `subject`,
// the path the failing call was given, and any other numbered insert, or "%1" without a
// subject, by "…". "%0" (end the message without a line break) is dropped. So no "%<digit>"
// from the system reaches a text; a "%" followed by anything else is kept.
std::string fillInserts(std::string_view message, std::string_view subject);

}  // namespace ta
