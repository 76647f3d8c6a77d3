// How the Android ID is shown: grouped in fours.
#pragma once

#include <string>
#include <string_view>

namespace ta {

// Trims `id` and puts "-" before every character that starts at a byte offset that is a
// positive multiple of 4, so a hexadecimal ID reads 0123-4567-89ab-cdef. Offsets count bytes,
// so a multi-byte character that straddles a boundary gets no "-". Invalid UTF-8 bytes are
// shown as U+FFFD.
std::string formatID(std::string_view id);

}  // namespace ta
