/*
 * Checks decodeManifest on documents held in memory: the steps an accepted one yields, the exact
 * error text of a refused one, where reading stops, and how very long lists and very deep nesting
 * are handled. The table tests pass each body through decode, which wraps it in a new stream, so
 * byte positions in errors count from the start of that body. Step lists are compared through
 * render, so a mismatch prints as readable text. The tests share no state and can run in any
 * order.
 */
#include "activation/manifest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

namespace ta {
namespace {

using Steps = std::vector<Step>;

// Steps as one comparable, readable text.
std::string render(const Steps& steps) {
  // An empty list gives "" while one step with three empty texts gives "{||}", so a null element
  // that was dropped instead of kept as an empty step would show as a difference.
  std::string out;
  for (const Step& s : steps) out += "{" + s.ADB + "|" + s.URL + "|" + s.Name + "}";
  return out;
}

Result<Manifest> decode(const std::string& body) {
  std::istringstream in(body);
  return decodeManifest(in);
}

TEST(DecodeManifest, AcceptedDocuments) {
  // The decoder must leave the {apk} mark as it is; stepArguments puts the component's path there
  // when the step runs.
  const Step a{"install -r {apk}", "http://h/a.apk", "A"};
  struct Case {
    std::string body;
    Steps steps, uninstall;
  } cases[] = {
      {"{}", {}, {}},
      {"null", {}, {}},
      {" \r\n\tnull ", {}, {}},
      {R"({"steps":[{"adb":"install -r {apk}","url":"http://h/a.apk","name":"A"}]})", {a}, {}},
      {R"({"uninstall_steps":[{"adb":"uninstall p"}],"steps":null})",
       {},
       {{"uninstall p", "", ""}}},
      // Keys differing only in ASCII letter case.
      {R"({"Steps":[{"ADB":"x","Url":"u","NAME":"n"}],"UNINSTALL_STEPS":[]})",
       {{"x", "u", "n"}},
       {}},
      // Unknown keys at both levels, with values of any shape.
      {R"({"v":{"a":[1,{"b":[[]]},"s"]},"steps":[{"adb":"x","extra":[{"steps":5}],"o":{"adb":1}}],)"
       R"("z":true,"n":null,"f":1.5e3})",
       {{"x", "", ""}},
       {}},
      // Null elements and null texts are empty.
      {R"({"steps":[null,{"adb":null,"name":"n"}]})", {{}, {"", "", "n"}}, {}},
      // An exact key wins over folded ones in either order; otherwise the last one wins.
      {R"({"steps":[{"ADB":"f1","adb":"exact","Adb":"f2"}]})", {{"exact", "", ""}}, {}},
      {R"({"steps":[{"adb":"x"}],"Steps":[]})", {{"x", "", ""}}, {}},
      {R"({"STEPS":[{"adb":"x"}],"Steps":[{"adb":"y"}]})", {{"y", "", ""}}, {}},
      {R"({"steps":[{"adb":"1"}],"steps":[{"adb":"2"}]})", {{"2", "", ""}}, {}},
      {R"({"steps":[{"adb":"1"}],"steps":null})", {}, {}},
      // Only the first value is read.
      {R"({"steps":[]} trailing text {)", {}, {}},
      {"null}}}", {}, {}},
      {R"({}{"steps":[{"adb":"x"}]})", {}, {}},
      // Texts are kept byte for byte, escapes decoded.
      {R"({"steps":[{"name":"\u0410\u0411 \"q\" \\ caf\u00e9 \ud83d\ude00"}]})",
       {{"", "", "\xD0\x90\xD0\x91 \"q\" \\ caf\xC3\xA9 \xF0\x9F\x98\x80"}},
       {}},
  };
  for (const Case& c : cases) {
    auto m = decode(c.body);
    // ASSERT leaves the whole test at the first refused body, before value() is called on an
    // error; the EXPECTs below let the remaining cases run.
    ASSERT_TRUE(m) << c.body << " -> " << m.error().text;
    EXPECT_EQ(render(m.value().Steps), render(c.steps)) << c.body;
    EXPECT_EQ(render(m.value().UninstallSteps), render(c.uninstall)) << c.body;
  }
}

// Byte positions count from 1 and point at the last byte of the offending token: in {"adb" "x"}
// the second string spans bytes 8 to 10, and the error says 10. Errors about a wrong kind name the
// field in lower case, however the document spells its key.
TEST(DecodeManifest, RefusedDocumentsNameTheCause) {
  struct Case {
    std::string body, error;
  } cases[] = {
      {"", "invalid JSON: premature end of input"},
      {"  \n ", "invalid JSON: premature end of input"},
      {R"({"steps":[{"adb":"x")", "invalid JSON: premature end of input"},
      {R"({"steps":[{"adb":"x"}])", "invalid JSON: premature end of input"},
      {R"({"steps":[{"adb":"unterminated)", "invalid JSON: premature end of input"},
      {"nul", "invalid JSON: premature end of input"},
      {R"({"a":})", "invalid JSON at byte 6: unexpected '}'"},
      {R"({"adb" "x"})", "invalid JSON at byte 10: unexpected string literal"},
      {"{'steps':[]}", "invalid JSON at byte 2: invalid literal"},
      {R"({"steps":[{"adb":5}]})", "“adb” must be a string"},
      {R"({"steps":[{"adb":"x"},{"url":true}]})", "“url” must be a string"},
      {R"({"uninstall_steps":[{"Name":["x"]}]})", "“name” must be a string"},
      {R"({"steps":[{"adb":{}}]})", "“adb” must be a string"},
      {R"({"steps":{}})", "“steps” must be a list"},
      {R"({"Uninstall_Steps":"x"})", "“uninstall_steps” must be a list"},
      {R"({"steps":0})", "“steps” must be a list"},
      {R"({"steps":[[]]})", "each entry of “steps” must be an object"},
      {R"({"steps":[{"adb":"ok"},true]})", "each entry of “steps” must be an object"},
      {R"({"uninstall_steps":["s"]})", "each entry of “uninstall_steps” must be an object"},
      {"[]", "the manifest must be a JSON object"},
      {"\"steps\"", "the manifest must be a JSON object"},
      {"5", "the manifest must be a JSON object"},
      // A wrong kind fails the answer even under a key that loses to an exact one.
      {R"({"Steps":[5],"steps":[]})", "each entry of “steps” must be an object"},
      // Wrong kinds are found before any trailing text is looked at.
      {R"({"steps":[{"adb":1}]} garbage)", "“adb” must be a string"},
  };
  for (const Case& c : cases) {
    auto m = decode(c.body);
    ASSERT_FALSE(m) << c.body;
    // The whole text is compared, not a prefix, so a changed position or quotation mark fails the
    // case.
    EXPECT_EQ(m.error().text, c.error) << c.body;
  }
}

TEST(DecodeManifest, StopsReadingAfterTheFirstValue) {
  std::istringstream in("{\"steps\":[]}REST");
  ASSERT_TRUE(decodeManifest(in));
  std::string rest;
  // Clears any end or fail flag left by decoding, with which getline would extract nothing; the
  // read position stays where the decoder left it.
  in.clear();
  std::getline(in, rest);
  // One byte read too many would leave "EST". fetchManifest relies on this stop to return while a
  // server holds the connection open after the document.
  EXPECT_EQ(rest, "REST");
}

TEST(DecodeManifest, HugeListsAndDeepUnknownValues) {
  constexpr int kSteps = 100'000;
  std::string body = R"({"steps":[)";
  for (int i = 0; i < kSteps; ++i) {
    if (i) body += ',';
    body += R"({"adb":"shell pm grant app )" + std::to_string(i) + R"(","url":"","name":"n"})";
  }
  body += "]}";
  // The body is built before the clock starts, so only decoding is measured; the time is printed
  // and not checked, so a slow machine cannot fail the test.
  const auto start = std::chrono::steady_clock::now();
  auto m = decode(body);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(m) << m.error().text;
  ASSERT_EQ(m.value().Steps.size(), size_t{kSteps});
  EXPECT_EQ(m.value().Steps.back().ADB, "shell pm grant app 99999");
  std::cout << "[ measured ] " << kSteps << " steps (" << body.size() << " bytes) decoded in "
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";

  // A decoder that used a call-stack frame for each level could run out of stack at this depth,
  // even though the values sit under unknown keys and are dropped.
  constexpr int kDepth = 100'000;
  const std::string arrays = std::string(kDepth, '[') + std::string(kDepth, ']');
  std::string objects;
  for (int i = 0; i < kDepth; ++i) objects += "{\"a\":";
  objects += "null" + std::string(kDepth, '}');
  for (const std::string& deep : {arrays, objects}) {
    // The deep value stands both before "steps" and inside a step, so decoding must come back to
    // the right level twice for the step "a" to be found.
    auto top = decode(R"({"x":)" + deep + R"(,"steps":[{"adb":"a","y":)" + deep + "}]}");
    ASSERT_TRUE(top) << top.error().text;
    EXPECT_EQ(render(top.value().Steps), "{a||}");
  }
  // Here nothing is closed, so the input ends with all the levels still open and must give the
  // ordinary error.
  auto cut = decode(R"({"x":)" + std::string(kDepth, '['));
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().text, "invalid JSON: premature end of input");
}

}  // namespace
}  // namespace ta
