// Fills a language's format text: "%d" takes a whole number, "%s" a text, in order.
// Arguments are never interpreted as format texts themselves.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace ta {

using FormatArg = std::variant<int64_t, std::string_view>;

std::string formatText(std::string_view pattern, std::initializer_list<FormatArg> args);

}  // namespace ta
