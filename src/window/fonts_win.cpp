#include "window/fonts_win.h"

#include <initializer_list>
#include <string_view>
#include <vector>

#include "model/lang.h"
#include "platform/text_win.h"
#include "platform/time_marks.h"
#include "window/fixed_texts.h"

namespace ta {
namespace {

int CALLBACK onFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

bool installed(HDC dc, std::wstring_view face) {
  LOGFONTW lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  face.copy(lf.lfFaceName, LF_FACESIZE - 1);
  bool found = false;
  EnumFontFamiliesExW(dc, &lf, onFamily, reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

// Every character the window may show in any language: all texts of all languages and the
// fixed ones. Log lines add only digits, time stamps, names and error texts to these.
std::wstring everyCharacter() {
  std::wstring all = widen(std::string(kStatusDotText) + " " + kIdCaptionText + " " + kVersionText +
                           " 0123456789[]:");
  for (const Lang& lang : langs)
    for (const LangText text : kLangTexts) all += widen(lang.*text);
  return all;
}

bool coversAll(HDC dc, const std::wstring& face, const std::wstring& text) {
  LOGFONTW lf{};
  lf.lfHeight = -12;
  lf.lfCharSet = DEFAULT_CHARSET;
  face.copy(lf.lfFaceName, LF_FACESIZE - 1);
  const UniqueFont font(CreateFontIndirectW(&lf));
  if (!font) return false;
  const HGDIOBJ old = SelectObject(dc, font.get());
  std::vector<WORD> glyphs(text.size());
  const DWORD n = GetGlyphIndicesW(dc, text.c_str(), static_cast<int>(text.size()), glyphs.data(),
                                   GGI_MARK_NONEXISTING_GLYPHS);
  SelectObject(dc, old);
  if (n == GDI_ERROR) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] != L' ' && glyphs[i] == 0xFFFF) return false;
  return true;
}

std::wstring pickFace(HDC dc, const std::wstring& text, const wchar_t* preferred,
                      std::initializer_list<const wchar_t*> standIns) {
  // The system links the preferred faces to fonts for the scripts they lack (Chinese).
  if (installed(dc, preferred)) return preferred;
  for (const wchar_t* face : standIns)
    if (installed(dc, face) && coversAll(dc, face, text)) return face;
  for (const wchar_t* face : standIns)
    if (installed(dc, face)) return face;
  return preferred;  // let the font mapper choose
}

UniqueFont makeFont(const std::wstring& face, int points, bool bold, UINT dpi) {
  LOGFONTW lf{};
  lf.lfHeight = -MulDiv(points, static_cast<int>(dpi), 72);
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfQuality = CLEARTYPE_QUALITY;
  face.copy(lf.lfFaceName, LF_FACESIZE - 1);
  return UniqueFont(CreateFontIndirectW(&lf));
}

}  // namespace

const FontFaces& fontFaces() {
  static const FontFaces faces = [] {
    HDC dc = GetDC(nullptr);
    const std::wstring text = everyCharacter();
    FontFaces f{pickFace(dc, text, L"Segoe UI",
                         {L"Noto Sans", L"DejaVu Sans", L"WenQuanYi Micro Hei", L"Microsoft YaHei",
                          L"Tahoma"}),
                pickFace(dc, text, L"Consolas",
                         {L"DejaVu Sans Mono", L"Noto Sans Mono", L"WenQuanYi Micro Hei Mono",
                          L"Courier New"})};
    ReleaseDC(nullptr, dc);
    TA_MARK("font faces chosen");
    return f;
  }();
  return faces;
}

WindowFonts makeWindowFonts(UINT dpi) {
  const FontFaces& f = fontFaces();
  return {makeFont(f.ui, 9, false, dpi), makeFont(f.ui, 10, true, dpi),
          makeFont(f.mono, 11, true, dpi), makeFont(f.mono, 9, false, dpi)};
}

}  // namespace ta
