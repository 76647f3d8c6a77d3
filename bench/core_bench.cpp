// In-process figures of the portable core (Google Benchmark, built natively):
// the posting queue, the log model, format texts, manifest decoding, field splitting, and the
// judging of a step's output and of an adb failure's cause.
#include <benchmark/benchmark.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>

#include "activation/manifest.h"
#include "activation/step_runner.h"
#include "adb/adb_failure.h"
#include "model/lang.h"
#include "model/log_book.h"
#include "model/text_format.h"
#include "model/ui_queue.h"
#include "platform/text.h"

namespace ta {
namespace {

// Posts a batch of small tasks, then runs them in one pass, as the UI thread does.
void BM_UiQueuePostThenDrain(benchmark::State& state) {
  UiQueue q;
  q.setWaker([] { return true; });
  const int64_t batch = state.range(0);
  int64_t ran = 0;
  for (auto _ : state) {
    for (int64_t i = 0; i < batch; ++i) q.post([&ran] { ++ran; });
    q.runPending();
  }
  if (ran != batch * static_cast<int64_t>(state.iterations())) state.SkipWithError("tasks lost");
  state.SetItemsProcessed(ran);
}
BENCHMARK(BM_UiQueuePostThenDrain)->Arg(1)->Arg(100)->Arg(10000);

// A background thread posts while this thread drains whenever woken.
void BM_UiQueueConcurrentPostAndDrain(benchmark::State& state) {
  constexpr int kPosts = 100000;
  for (auto _ : state) {
    UiQueue q;
    std::atomic<bool> woken{false};
    q.setWaker([&] {
      woken = true;
      return true;
    });
    int ran = 0;
    std::thread producer([&] {
      for (int i = 0; i < kPosts; ++i) q.post([&ran] { ++ran; });
    });
    while (ran < kPosts)
      if (woken.exchange(false)) q.runPending();
    producer.join();
    if (ran != kPosts) state.SkipWithError("tasks lost");
  }
  state.SetItemsProcessed(kPosts * static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_UiQueueConcurrentPostAndDrain)->Unit(benchmark::kMillisecond)->UseRealTime();

Render progressLine(int i) {
  return [i](const Lang& l) {
    return formatText(l.StepProgress, {int64_t{2}, int64_t{5}, std::string_view("Component"),
                                       int64_t{i % 300}, int64_t{300}});
  };
}

void BM_LogBookAdd(benchmark::State& state) {
  LogBook book;
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(book.add("12:34:56", progressLine(i++), langs[0]));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_LogBookAdd);

// The language switch's model side: every entry rendered again into one text.
void BM_LogBookRenderAll(benchmark::State& state) {
  LogBook book;
  for (int i = 0; i < state.range(0); ++i) book.add("12:34:56", progressLine(i), langs[0]);
  size_t bytes = 0;
  for (auto _ : state)
    book.renderAll(langs[8], [&](const std::string& text) { bytes = text.size(); });
  state.SetItemsProcessed(state.range(0) * static_cast<int64_t>(state.iterations()));
  state.counters["text_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_LogBookRenderAll)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_FormatText(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(formatText(
        langs[3].StepProgress, {int64_t{2}, int64_t{5}, std::string_view("Navigation component"),
                                int64_t{17}, int64_t{300}}));
}
BENCHMARK(BM_FormatText);

// A manifest with many steps, decoded from a stream as it arrives from the service.
void BM_DecodeManifest(benchmark::State& state) {
  std::string doc = R"({"steps":[)";
  for (int64_t i = 0; i < state.range(0); ++i) {
    if (i) doc += ',';
    doc += R"({"name":"Component )" + std::to_string(i) +
           R"(","url":"https://cdn.example.test/c/)" + std::to_string(i) +
           R"(.apk","adb":"install -r -g {apk}"})";
  }
  doc += R"(],"uninstall_steps":[{"adb":"uninstall com.example.component"}]})";
  for (auto _ : state) {
    std::istringstream in(doc);
    Result<Manifest> m = decodeManifest(in);
    if (!m || m.value().Steps.size() != static_cast<size_t>(state.range(0)))
      state.SkipWithError("manifest not decoded");
    benchmark::DoNotOptimize(m);
  }
  state.SetBytesProcessed(static_cast<int64_t>(doc.size() * state.iterations()));
}
BENCHMARK(BM_DecodeManifest)->Arg(10)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The shape of `adb devices` output, and a long command line with Unicode spaces.
void BM_SplitFields(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 200; ++i)
    text += "R58N12ABC" + std::to_string(i) + "\tdevice\r\n" + "word\u00a0other\u3000";
  size_t fields = 0;
  for (auto _ : state) fields = splitFields(text).size();
  if (fields != 800) state.SkipWithError("unexpected fields");
  state.SetBytesProcessed(static_cast<int64_t>(text.size() * state.iterations()));
}
BENCHMARK(BM_SplitFields);

// A step's output as long as adb gives it: a package list of 20,000 lines (about 1 MB), judged line
// by line for Android's report of an exception as well as for "failure" and "error".
void BM_JudgeStepOutput(benchmark::State& state) {
  std::string output;
  for (int i = 0; i < 20000; ++i) output += "package:com.example.app" + std::to_string(i) + "\n";
  bool failed = true;
  for (auto _ : state) failed = judgeStepOutput(output).has_value();
  if (failed) state.SkipWithError("a package list failed");
  state.SetBytesProcessed(static_cast<int64_t>(output.size() * state.iterations()));
}
BENCHMARK(BM_JudgeStepOutput)->Unit(benchmark::kMicrosecond);

// The cause of a refusal at the end of a long report: Android's exception with 2,000 lines of
// stack, every line tried against every row of the cause table.
void BM_FailureCauseOfALongReport(benchmark::State& state) {
  std::string report = "Exception occurred while executing 'put':\n";
  for (int i = 0; i < 2000; ++i)
    report += "\tat com.android.server.Example.method" + std::to_string(i) + "(Example.java:1)\n";
  report += "java.lang.SecurityException: Permission denial: WRITE_SECURE_SETTINGS";
  const Error error{report, Fault::ADBFailed, 255};
  bool told = false;
  for (auto _ : state) told = adbFailureCause(error).has_value();
  if (!told) state.SkipWithError("no cause");
  state.SetBytesProcessed(static_cast<int64_t>(report.size() * state.iterations()));
}
BENCHMARK(BM_FailureCauseOfALongReport)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ta

BENCHMARK_MAIN();
