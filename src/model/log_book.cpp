#include "model/log_book.h"

#include <cstdio>
#include <ctime>

namespace ta {

std::string formatLogLine(std::string_view ts, std::string_view text) {
  std::string line;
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

std::string LogBook::add(std::string ts, Render render, const Lang& lang) {
  std::string text = render(lang);
  std::string line = formatLogLine(ts, text);
  std::lock_guard lock(logMu);
  logEntries.push_back({std::move(ts), std::move(render)});
  return line;
}

void LogBook::renderAll(const Lang& lang,
                        const std::function<void(const std::string&)>& show) const {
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
