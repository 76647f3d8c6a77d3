#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "model/lang.h"
#include "model/log_book.h"
#include "model/text_format.h"
#include "model/ui.h"
#include "test_support/fake_view.h"

namespace ta {
namespace {

TEST(LogBook, LinesHaveBracketedTimeStampAndCrLf) {
  EXPECT_EQ(formatLogLine("09:05:07", "Done!"), "[09:05:07] Done!\r\n");
  EXPECT_TRUE(std::regex_match(localTimeOfDay(), std::regex("[0-2][0-9]:[0-5][0-9]:[0-6][0-9]")));
}

TEST(LogBook, RenderAllReRendersEveryEntryInTheGivenLanguageWithItsTimeStamp) {
  LogBook book;
  std::string shown = "unchanged";
  book.renderAll(langs[0], [&](const std::string& t) { shown = t; });
  EXPECT_EQ(shown, "");  // empty log stays empty

  EXPECT_EQ(book.add(
                "10:00:00", [](const Lang& l) { return std::string(l.Hint1); }, langs[0]),
            "[10:00:00] Connect the Tirva N6 head unit via USB and click “Connect”.\r\n");
  book.add(
      "10:00:01",
      [](const Lang& l) {
        return formatText(l.StepDone, {1, 3});
      },
      langs[0]);
  book.add(
      "10:00:02", [](const Lang&) { return std::string("Android ID: 0123-4567"); }, langs[0]);

  book.renderAll(langs[8], [&](const std::string& t) { shown = t; });
  EXPECT_EQ(shown,
            "[10:00:00] Подключите ГУ Tirva N6 по USB и нажмите «Подключить».\r\n"
            "[10:00:01] Шаг 1 из 3 выполнен\r\n"
            "[10:00:02] Android ID: 0123-4567\r\n");
}

TEST(LogBook, TheViewShowsControlCharactersAsReplacementsButKeepsTabsAndLineBreaks) {
  using namespace std::string_literals;
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  struct Case {
    std::string in, shown;
  } cases[] = {
      {"plain Ünïcödé text — 中文", "plain Ünïcödé text — 中文"},
      {"adb: failed\0 to install"s, "adb: failed" + r + " to install"},
      {"\0\0"s, r + r},
      {"bell\a esc\x1b[31m del\x7f", "bell" + r + " esc" + r + "[31m del" + r},
      {"C1 \xC2\x80 \xC2\x9F kept \xC2\xA0 \xC2\xBF",
       "C1 " + r + " " + r + " kept \xC2\xA0 \xC2\xBF"},
      {"tab\tkept", "tab\tkept"},
      {"vt\v ff\f bs\b", "vt" + r + " ff" + r + " bs" + r},
      {"stray \xC2", "stray \xC2"},  // not UTF-8: left for the conversion to the system's text
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(viewableLogText(c.in), c.shown) << c.in;
  }
  // A whole line keeps its time stamp and its line end.
  EXPECT_EQ(viewableLogText(formatLogLine("09:05:07", "a\0b"s)), "[09:05:07] a" + r + "b\r\n");
}

// The Windows edit control breaks lines only at CR LF: every lone LF or CR becomes CR LF for the
// view, an existing CR LF stays one.
TEST(LogBook, TheViewShowsEveryLineBreakAsCRLF) {
  struct Case {
    std::string in, shown;
  } cases[] = {
      {"first line\nsecond line", "first line\r\nsecond line"},
      {"first line\rsecond line", "first line\r\nsecond line"},
      {"first line\r\nsecond line", "first line\r\nsecond line"},
      {"a\n\rb", "a\r\n\r\nb"},  // LF then CR: two lone breaks
      {"a\r\r\nb", "a\r\n\r\nb"},
      {"a\n\nb", "a\r\n\r\nb"},
      {"a\r\n\r\nb", "a\r\n\r\nb"},
      {"trailing\n", "trailing\r\n"},
      {"trailing\r", "trailing\r\n"},
      {"\nleading", "\r\nleading"},
      {"\n", "\r\n"},
      {"\r", "\r\n"},
      {"\r\n", "\r\n"},
      {"", ""},
      {"tab\tline 1\r\nline 2\nline 3\r", "tab\tline 1\r\nline 2\r\nline 3\r\n"},
      {"中文\n— Ü", "中文\r\n— Ü"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(viewableLogText(c.in), c.shown) << testing::PrintToString(c.in);
  }
  // A whole line: the break inside becomes CR LF, the line's own end stays one CR LF, also right
  // after a lone CR at the end of the text.
  EXPECT_EQ(viewableLogText(formatLogLine("09:05:07", "a\nb")), "[09:05:07] a\r\nb\r\n");
  EXPECT_EQ(viewableLogText(formatLogLine("09:05:07", "a\r")), "[09:05:07] a\r\n\r\n");
}

// Posting: logL/logMsg/setButtons only queue; the view changes when the UI thread runs its pass.
TEST(UiPosting, NothingChangesUntilTheUiThreadRunsItsPassThenInPostingOrder) {
  test::FakeView view;
  ui::attach(&view, [] { return true; });
  ui::runPosted();
  view.events.clear();

  setButtons(false, false, false);
  logL([](const Lang& l) { return std::string(l.ScanADB); });
  std::thread([] { logMsg("ADB: literal"); }).join();
  setStatus(kStatusError, "Connection error");
  EXPECT_TRUE(view.events.empty());

  ui::runPosted();
  ASSERT_EQ(view.events.size(), 4u);
  EXPECT_EQ(view.events[0], "buttons 0 0 0");
  EXPECT_TRUE(std::regex_match(
      view.events[1], std::regex(R"(log \[\d\d:\d\d:\d\d\] Searching for devices\.\.\.\r\n)")));
  EXPECT_TRUE(
      std::regex_match(view.events[2], std::regex(R"(log \[\d\d:\d\d:\d\d\] ADB: literal\r\n)")));
  EXPECT_EQ(view.events[3], "status 200,0,0 Connection error");
}

TEST(UiPosting, RebuildLogFollowsTheCurrentLanguageButLiteralLinesStay) {
  test::FakeView view;
  ui::attach(&view, [] { return true; });
  logL([](const Lang& l) { return std::string(l.Done); });
  logMsg("Android ID: 0123");
  ui::runPosted();

  curLang.store(&langs[2]);
  rebuildLog();
  curLang.store(&langs[0]);
  ASSERT_FALSE(view.events.empty());
  const std::string& text = view.events.back();
  ASSERT_EQ(text.rfind("replace ", 0), 0u);
  EXPECT_NE(text.find("] Fertig!\r\n"), std::string::npos);
  EXPECT_NE(text.find("] Android ID: 0123\r\n"), std::string::npos);
  EXPECT_EQ(text.find("Done!"), std::string::npos);
}

// Run under ThreadSanitizer too: several threads log while the UI thread adds lines and
// re-renders the whole log. Every line arrives once, each thread's lines in its own order.
TEST(UiPostingConcurrency, LinesFromSeveralThreadsKeepEachThreadsOrder) {
  test::FakeView view;
  std::atomic<bool> woken{false};
  ui::attach(&view, [&] {
    woken = true;
    return true;
  });
  constexpr int kThreads = 4, kLines = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) logMsg(std::to_string(t) + ":" + std::to_string(i));
    });
  size_t seen = 0;
  while (seen < static_cast<size_t>(kThreads * kLines)) {
    if (woken.exchange(false)) ui::runPosted();
    rebuildLog();
    seen = view.logLines.size();
    std::this_thread::yield();
  }
  for (std::thread& th : threads) th.join();

  std::vector<int> next(kThreads, 0);
  for (const std::string& text : view.logTexts()) {
    const int t = std::stoi(text.substr(0, text.find(':')));
    ASSERT_EQ(text, std::to_string(t) + ":" + std::to_string(next[t])) << "out of order";
    ++next[t];
  }
  EXPECT_EQ(next, std::vector<int>(kThreads, kLines));
}

}  // namespace
}  // namespace ta
