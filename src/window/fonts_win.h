// Windows only. The window's fonts at a given DPI, with font families that can show every
// interface language.
#pragma once

#include <windows.h>

#include <string>

#include "platform/handle_win.h"

namespace ta {

inline void deleteFont(HFONT f) { ::DeleteObject(f); }
using UniqueFont = UniqueResource<HFONT, deleteFont, nullptr>;

// "Segoe UI" and "Consolas" where installed. Elsewhere (Wine, stripped systems) the first
// installed stand-in that has a glyph for every character of the nine languages' texts, so no
// language shows empty boxes; failing that, the first installed stand-in at all.
struct FontFaces {
  std::wstring ui;
  std::wstring mono;
};

const FontFaces& fontFaces();

struct WindowFonts {
  UniqueFont normal;    // UI face, 9 pt: every control without a font of its own
  UniqueFont infoBold;  // UI face, 10 pt bold: the first info line
  UniqueFont idField;   // mono face, 11 pt bold: the Android ID field
  UniqueFont log;       // mono face, 9 pt: the log view
};

WindowFonts makeWindowFonts(UINT dpi);

}  // namespace ta
