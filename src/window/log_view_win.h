// Windows only. The activity log's view: a read-only multi-line EDIT without a length limit,
// whose long lines wrap. Lines appended during one pass of posted work reach the control in a
// single append, so a burst of lines costs one insertion, not one per line. A very large burst
// goes in in steps of bounded size, so the window keeps answering input in between.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace ta {

class LogView {
 public:
  // Creates the control as a child of `parent`.
  void create(HWND parent, int id, HINSTANCE instance);
  HWND hwnd() const { return h_; }

  // Queues a finished line ("[ts] text\r\n") for the next flush. Here and in replace(), control
  // characters other than tab and line breaks are shown as U+FFFD, and a lone LF or CR as CR LF,
  // the only line break the control knows (viewableLogText).
  void append(const std::string& line);

  // Adds queued lines at the end of the text, at most about `maxBytes` of them (whole lines,
  // at least one), keeps the user's selection where it was and scrolls to the last line.
  // Returns true when lines are still queued.
  bool flush(size_t maxBytes = kFlushStepBytes);

  // Replaces the whole text (lines still queued are part of it already) and scrolls to the end.
  void replace(const std::string& text);

  // Wine's EDIT control takes about 25 microseconds per wrapped line: 64 KiB of short lines
  // is well under a tenth of a second.
  static constexpr size_t kFlushStepBytes = 64 * 1024;

 private:
  void scrollToEnd();

  HWND h_ = nullptr;
  std::string pending_;
  size_t pendingStart_ = 0;  // bytes of pending_ already shown
};

}  // namespace ta
