// The window's texts that read the same in every language, for the window that shows them and
// the font choice that must cover them. Portable.
#pragma once

#include "platform/version.h"

namespace ta {

inline constexpr char kStatusDotText[] = "\u25CF";
inline constexpr char kIdCaptionText[] = "Android ID:";
inline constexpr char kVersionText[] = "v" TA_VERSION;

}  // namespace ta
