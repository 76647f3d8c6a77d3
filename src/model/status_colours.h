// The status dot's colours, named once for the code that sets them and the window that starts
// with one. Portable.
#pragma once

#include <cstdint>

namespace ta {

struct Colour {
  uint8_t r, g, b;

  friend bool operator==(const Colour&, const Colour&) = default;
};

inline constexpr Colour kStatusIdle{180, 180, 180};      // no Connect has finished yet
inline constexpr Colour kStatusConnecting{255, 165, 0};  // a Connect is running
inline constexpr Colour kStatusConnected{0, 160, 0};     // the Connect identified a unit
inline constexpr Colour kStatusError{200, 0, 0};         // the Connect failed

}  // namespace ta
