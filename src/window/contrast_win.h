// Windows only. The colours of the status dot and the version label: the fixed ones, or in a
// high-contrast theme the theme's own (the status text beside the dot says the state in words).
#pragma once

#include <windows.h>

#include "model/status_colours.h"

namespace ta {

// SPI_GETHIGHCONTRAST: a high-contrast theme is on.
bool highContrastOn();

COLORREF statusDotColour(Colour dot, bool highContrast);
COLORREF versionColour(bool highContrast);

}  // namespace ta
