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

// Whole mebibytes (1,048,576 bytes) with the fraction dropped, as progress lines show them.
inline int64_t wholeMB(uint64_t bytes) { return static_cast<int64_t>(bytes / 1048576u); }

}  // namespace ta
