#include "window/log_view_win.h"

#include <string_view>

#include "model/log_book.h"
#include "platform/text_win.h"

namespace ta {

void LogView::create(HWND parent, int id, HINSTANCE instance) {
  // No ES_AUTOHSCROLL and no WS_HSCROLL: long lines wrap at the control's width.
  h_ = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                       WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE |
                           ES_READONLY | ES_AUTOVSCROLL | ES_NOHIDESEL,
                       0, 0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                       instance, nullptr);
  // Lift the EDIT control's default limit of 32 K characters: the log only grows.
  SendMessageW(h_, EM_SETLIMITTEXT, 0, 0);
}

void LogView::append(const std::string& line) { pending_ += viewableLogText(line); }

bool LogView::flush(size_t maxBytes) {
  if (pendingStart_ == pending_.size() || !h_) return false;
  size_t end = pending_.size();
  if (end - pendingStart_ > maxBytes) {
    // Whole lines only: up to the last line break within the step, or the first one after it.
    size_t cut = pending_.rfind('\n', pendingStart_ + maxBytes - 1);
    if (cut == std::string::npos || cut < pendingStart_) cut = pending_.find('\n', pendingStart_);
    if (cut != std::string::npos) end = cut + 1;
  }
  const std::wstring text =
      widen(std::string_view(pending_).substr(pendingStart_, end - pendingStart_));
  pendingStart_ = end;
  if (pendingStart_ == pending_.size()) {
    pending_.clear();
    pendingStart_ = 0;
  }

  DWORD selStart = 0, selEnd = 0;
  SendMessageW(h_, EM_GETSEL, reinterpret_cast<WPARAM>(&selStart),
               reinterpret_cast<LPARAM>(&selEnd));
  const int textEnd = GetWindowTextLengthW(h_);
  SendMessageW(h_, EM_SETSEL, static_cast<WPARAM>(textEnd), static_cast<LPARAM>(textEnd));
  SendMessageW(h_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  SendMessageW(h_, EM_SETSEL, selStart, static_cast<LPARAM>(selEnd));
  scrollToEnd();
  return pendingStart_ != 0;
}

void LogView::replace(const std::string& text) {
  pending_.clear();
  pendingStart_ = 0;
  if (!h_) return;
  SetWindowTextW(h_, widen(viewableLogText(text)).c_str());
  scrollToEnd();
}

void LogView::scrollToEnd() { SendMessageW(h_, EM_LINESCROLL, 0, 999999); }

}  // namespace ta
