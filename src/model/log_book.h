// The activity log's model: every line is kept as its time stamp and a rendering function,
// so the whole log can be shown again in another language with the same time stamps.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "model/lang.h"

namespace ta {

// Renders one log line's text (no time stamp, no line break) in the given language.
// It may only read what it captured, Lang records, or values safe to read on the UI thread.
using Render = std::function<std::string(const Lang&)>;

struct LogEntry {
  std::string ts;  // "hh:mm:ss", local time at which the line was added
  Render render;
};

// "[ts] text\r\n"
std::string formatLogLine(std::string_view ts, std::string_view text);

// "hh:mm:ss" of the local time now.
std::string localTimeOfDay();

// Log text as the log view shows it (the log book and the rendered texts keep what they hold):
// - every control character but tab, carriage return and line feed (C0, DEL and the C1 range
//   U+0080..U+009F) becomes U+FFFD: the view's control ends its text at a NUL, so a NUL in one
//   rendered text (adb's output in an error, a name from the manifest) would hide every later line;
// - a lone LF or a lone CR becomes CR LF, and CR LF stays one CR LF: the Windows edit control
//   breaks lines only at CR LF, so a multi-line answer of adb or a multi-line error would run
//   together on one line.
// The rest stays byte for byte.
std::string viewableLogText(std::string_view text);

class LogBook {
 public:
  // Appends an entry and returns its line rendered in `lang`.
  std::string add(std::string ts, Render render, const Lang& lang);

  // Renders every entry in `lang` and hands the whole text to `show`, holding the lock
  // for the whole operation so no entry is added in between.
  void renderAll(const Lang& lang, const std::function<void(const std::string&)>& show) const;

  size_t size() const;

 private:
  mutable std::mutex logMu;
  std::vector<LogEntry> logEntries;
};

}  // namespace ta
