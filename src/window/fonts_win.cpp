#include "window/fonts_win.h"

#include <algorithm>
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

// Every character the window may show in any language, each once, in code point order: all texts
// of all languages and the fixed ones. Log lines add only digits, time stamps, names and error
// texts to these.
std::wstring everyCharacter() {
  std::wstring all =
      widen(std::string(kStatusDotText) + kIdCaptionText + kVersionText + "0123456789[]:");
  for (const Lang& lang : langs)
    for (const LangText text : kLangTexts) all += widen(lang.*text);
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  std::erase_if(all, [](wchar_t c) { return c <= L' '; });
  return all;
}

bool hasHan(const std::wstring& text) {
  return std::any_of(text.begin(), text.end(),
                     [](wchar_t c) { return c >= 0x4E00 && c <= 0x9FFF; });  // CJK ideographs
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
  return n != GDI_ERROR && std::find(glyphs.begin(), glyphs.end(), 0xFFFF) == glyphs.end();
}

struct StandIn {
  const wchar_t* face;
  bool han;  // has the Chinese (Han) ideographs
};

// The preferred face where it is installed, with no look at the texts: the system links it to
// fonts for the scripts it lacks (Chinese). Elsewhere the first stand-in, in order, that has every
// character; a face without the Han ideographs cannot, while the texts hold any, so it is not
// checked (a face once checked stays loaded, about 0.3 MiB each). Failing that, the first
// installed stand-in at all.
std::wstring pickFace(HDC dc, const std::wstring& (*characters)(), const wchar_t* preferred,
                      std::initializer_list<StandIn> standIns) {
  if (installed(dc, preferred)) return preferred;
  const std::wstring& text = characters();
  const bool needsHan = hasHan(text);
  for (const StandIn& s : standIns)
    if ((s.han || !needsHan) && installed(dc, s.face) && coversAll(dc, s.face, text)) return s.face;
  for (const StandIn& s : standIns)
    if (installed(dc, s.face)) return s.face;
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
    // Built only when a preferred face is missing, and once for both choices.
    const auto characters = []() -> const std::wstring& {
      static const std::wstring all = everyCharacter();
      return all;
    };
    FontFaces f{pickFace(dc, characters, L"Segoe UI",
                         {{L"Noto Sans", false},
                          {L"DejaVu Sans", false},
                          {L"WenQuanYi Micro Hei", true},
                          {L"Microsoft YaHei", true},
                          {L"Tahoma", false}}),
                pickFace(dc, characters, L"Consolas",
                         {{L"DejaVu Sans Mono", false},
                          {L"Noto Sans Mono", false},
                          {L"WenQuanYi Micro Hei Mono", true},
                          {L"Courier New", false}})};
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
