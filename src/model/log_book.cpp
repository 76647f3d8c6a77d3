/*
 * Builds time-stamped log lines and keeps each stamp with its render function under a mutex, so
 * the full text can be rebuilt in another language. Making text fit for the view is a separate
 * pass that leaves the stored entries alone.
 */
#include "model/log_book.h"

#include <cstdio>
#include <ctime>

namespace ta {

std::string formatLogLine(std::string_view ts, std::string_view text) {
  std::string line;
  // The 5 extra bytes are "[", "] " and CR LF: 1 + 2 + 2.
  line.reserve(ts.size() + text.size() + 5);
  line += '[';
  line += ts;
  line += "] ";
  line += text;
  line += "\r\n";
  return line;
}

std::string localTimeOfDay() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &now);
#else
  localtime_r(&now, &tm);
#endif
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::string viewableLogText(std::string_view text) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == '\r' || b == '\n') {
      out += "\r\n";
      // In "a\r\r\nb" the first CR becomes its own CR LF, and the second takes the LF with it.
      if (b == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;  // CR LF stays one
    } else if ((b < 0x20 && b != '\t') || b == 0x7F) {
      out += kReplacement;
    } else if (b == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      out += kReplacement;  // U+0080..U+009F, two bytes in UTF-8
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string LogBook::add(std::string ts, Render render, const Lang& lang) {
  // Must come before render is moved into the entry; a render that throws here adds nothing.
  std::string text = render(lang);
  std::string line = formatLogLine(ts, text);
  std::lock_guard lock(logMu);
  logEntries.push_back({std::move(ts), std::move(render)});
  return line;
}

void LogBook::renderAll(const Lang& lang,
                        const std::function<void(const std::string&)>& show) const {
  // The mutex is not recursive, so neither a render function nor show may call back into this
  // book.
  std::lock_guard lock(logMu);
  std::string text;
  for (const LogEntry& e : logEntries) text += formatLogLine(e.ts, e.render(lang));
  show(text);
}

size_t LogBook::size() const {
  std::lock_guard lock(logMu);
  return logEntries.size();
}

}  // namespace ta
