// Splitting and quoting of command words on arbitrary input:
//  - splitFields and trimSpace cut the text only at white space, and only around it;
//  - buildCommandLine's line splits back, by the Windows rules, into exactly its arguments;
//  - stepArguments keeps the component path inside the one word that held "{apk}", and that
//    stays one argument through the command line.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "activation/step_runner.h"
#include "fuzz_check.h"
#include "platform/command_line.h"
#include "platform/text.h"
#include "windows_args.h"

namespace {

using Args = std::vector<std::string>;

// True when `s` is a run of white space characters, decoded on its own.
bool allSpace(std::string_view s) {
  for (size_t pos = 0; pos < s.size();) {
    const ta::Utf8Char ch = ta::decodeUtf8(s, pos);
    if (!ta::isSpace(ch.value)) return false;
    pos += ch.length;
  }
  return true;
}

bool noSpaceInside(std::string_view s) {
  for (size_t pos = 0; pos < s.size();) {
    const ta::Utf8Char ch = ta::decodeUtf8(s, pos);
    if (ta::isSpace(ch.value)) return false;
    pos += ch.length;
  }
  return true;
}

// Length of the run of white space at `pos`, decoded in place.
size_t spaceRun(std::string_view s, size_t pos) {
  size_t end = pos;
  while (end < s.size()) {
    const ta::Utf8Char ch = ta::decodeUtf8(s, end);
    if (!ta::isSpace(ch.value)) break;
    end += ch.length;
  }
  return end - pos;
}

// The text is exactly: white space, the fields separated by white space, white space.
void checkFields(std::string_view text) {
  const Args fields = ta::splitFields(text);
  size_t at = 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    const size_t gap = spaceRun(text, at);
    FUZZ_CHECK(i == 0 || gap > 0);
    at += gap;
    FUZZ_CHECK(!fields[i].empty());
    FUZZ_CHECK(noSpaceInside(fields[i]));
    FUZZ_CHECK(text.substr(at, fields[i].size()) == fields[i]);
    at += fields[i].size();
  }
  FUZZ_CHECK(at + spaceRun(text, at) == text.size());

  const std::string_view trimmed = ta::trimSpace(text);
  const size_t lead = static_cast<size_t>(trimmed.data() - text.data());
  FUZZ_CHECK(lead <= text.size() && trimmed.size() <= text.size() - lead);
  FUZZ_CHECK(allSpace(text.substr(0, lead)));
  FUZZ_CHECK(allSpace(text.substr(lead + trimmed.size())));
  // The trimmed text begins and ends with its first and last field.
  FUZZ_CHECK(fields.empty() == trimmed.empty());
  if (!fields.empty()) {
    FUZZ_CHECK(trimmed.substr(0, fields.front().size()) == fields.front());
    FUZZ_CHECK(trimmed.size() >= fields.back().size());
    FUZZ_CHECK(trimmed.substr(trimmed.size() - fields.back().size()) == fields.back());
  }
}

bool hasNul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

// Builds the line and, when it is accepted, reads it back the way the child will.
std::optional<Args> roundTrip(const std::string& program, const Args& args) {
  const ta::Result<std::string> line = ta::buildCommandLine(program, args);
  bool refusable = program.empty() || program.find('"') != std::string::npos || hasNul(program);
  for (const std::string& a : args) refusable = refusable || hasNul(a);
  FUZZ_CHECK(line.ok() != refusable);
  if (!line) return std::nullopt;
  Args back = ta::fuzz::splitWindowsCommandLine(line.value());
  FUZZ_CHECK(!back.empty());
  FUZZ_CHECK(back.front() == program);
  back.erase(back.begin());
  return back;
}

void checkQuoting(FuzzedDataProvider& in) {
  const std::string program = in.ConsumeRandomLengthString(40);
  Args args(in.ConsumeIntegralInRange<size_t>(0, 6));
  for (std::string& a : args) a = in.ConsumeRandomLengthString(40);
  if (const std::optional<Args> back = roundTrip(program, args)) FUZZ_CHECK(*back == args);
}

void checkStepArguments(FuzzedDataProvider& in) {
  const std::string serial = in.ConsumeRandomLengthString(20);
  std::optional<std::string> path;
  if (in.ConsumeBool()) path = in.ConsumeRandomLengthString(60);
  const std::string command = in.ConsumeRemainingBytesAsString();

  const Args args = ta::stepArguments(serial, command, path);
  const Args words = ta::splitFields(command);
  FUZZ_CHECK(args.size() == words.size() + 2);
  FUZZ_CHECK(args[0] == "-s" && args[1] == serial);
  // Only the first word holding the mark changes, and it holds the whole path.
  bool replaced = !path.has_value();
  size_t pathArg = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    const size_t mark = replaced ? std::string::npos : words[i].find("{apk}");
    if (mark == std::string::npos) {
      FUZZ_CHECK(args[i + 2] == words[i]);
      continue;
    }
    replaced = true;
    pathArg = i + 2;
    FUZZ_CHECK(args[i + 2] == words[i].substr(0, mark) + *path + words[i].substr(mark + 5));
  }
  // The path survives the command line as part of one argument, never split.
  if (const std::optional<Args> back = roundTrip("C:\\adb\\adb.exe", args)) {
    FUZZ_CHECK(*back == args);
    if (pathArg != 0) FUZZ_CHECK((*back)[pathArg].find(*path) != std::string::npos);
  }
}

// The oracle itself, on the examples Microsoft documents for its C runtime.
void checkOracle() {
  const struct {
    std::string_view line;
    Args args;
  } cases[] = {
      {R"(p "a b c" d e)", {"p", "a b c", "d", "e"}},
      {R"(p "ab\"c" "\\" d)", {"p", "ab\"c", "\\", "d"}},
      {R"(p a\\\b d"e f"g h)", {"p", "a\\\\\\b", "de fg", "h"}},
      {R"(p a\\\"b c d)", {"p", "a\\\"b", "c", "d"}},
      {R"(p a\\\\"b c" d e)", {"p", "a\\\\b c", "d", "e"}},
      {R"(p a"b"" c d)", {"p", "ab\" c d"}},
      {R"("C:\x y\p.exe" a "" b)", {"C:\\x y\\p.exe", "a", "", "b"}},
      {R"(p "" "")", {"p", "", ""}},
      {"p\t x  \t", {"p", "x"}},
  };
  for (const auto& c : cases) FUZZ_CHECK(ta::fuzz::splitWindowsCommandLine(c.line) == c.args);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  checkOracle();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  checkFields(std::string_view(reinterpret_cast<const char*>(data), size));
  FuzzedDataProvider quoting(data, size);
  checkQuoting(quoting);
  FuzzedDataProvider step(data, size);
  checkStepArguments(step);
  return 0;
}
