/*
 * Asks the system whether high contrast is on, and picks between fixed and system colours. The
 * colour functions go by the flag they are given and do not query the setting themselves.
 */
#include "window/contrast_win.h"

namespace ta {
namespace {

constexpr COLORREF kVersionColour = RGB(150, 150, 150);

}  // namespace

bool highContrastOn() {
  HIGHCONTRASTW hc{};
  hc.cbSize = sizeof hc;
  return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof hc, &hc, 0) &&
         (hc.dwFlags & HCF_HIGHCONTRASTON);
}

COLORREF statusDotColour(Colour dot, bool highContrast) {
  if (!highContrast) return RGB(dot.r, dot.g, dot.b);
  if (dot == kStatusIdle) return GetSysColor(COLOR_GRAYTEXT);
  if (dot == kStatusConnecting) return GetSysColor(COLOR_HOTLIGHT);
  // Every other status shares the button text colour.
  return GetSysColor(COLOR_BTNTEXT);
}

COLORREF versionColour(bool highContrast) {
  return highContrast ? GetSysColor(COLOR_GRAYTEXT) : kVersionColour;
}

}  // namespace ta
