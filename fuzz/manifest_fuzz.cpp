// decodeManifest on arbitrary bytes, checked against a second reading of the same bytes:
// nlohmann/json's own document parser, with the manifest rules applied to the tree.
//
// The tree cannot tell repeated keys apart (the last value replaces the earlier ones, and a
// value of the wrong kind under a replaced key is lost), so where an object holds two keys
// equal up to ASCII letter case only the weaker checks apply: the decoder accepts nothing the
// JSON parser refuses, and an accepted document is null or an object.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "activation/manifest.h"
#include "fuzz_check.h"
#include "platform/text.h"

namespace {

using json = nlohmann::json;
using ta::Manifest;
using ta::Step;

// Builds the tree through nlohmann's own DOM handler and notes whether any object anywhere
// holds two keys that differ at most in ASCII letter case.
class TreeReader {
 public:
  explicit TreeReader(json& root) : dom_(root, /*allow_exceptions=*/false) {}

  bool null() { return dom_.null(); }
  bool boolean(bool v) { return dom_.boolean(v); }
  bool number_integer(json::number_integer_t v) { return dom_.number_integer(v); }
  bool number_unsigned(json::number_unsigned_t v) { return dom_.number_unsigned(v); }
  bool number_float(json::number_float_t v, const std::string& s) {
    return dom_.number_float(v, s);
  }
  bool string(std::string& v) { return dom_.string(v); }
  bool binary(json::binary_t& v) { return dom_.binary(v); }
  bool start_object(std::size_t n) {
    keys_.emplace_back();
    return dom_.start_object(n);
  }
  bool key(std::string& k) {
    if (!keys_.back().insert(ta::toLowerASCII(k)).second) foldedRepeat_ = true;
    return dom_.key(k);
  }
  bool end_object() {
    keys_.pop_back();
    return dom_.end_object();
  }
  bool start_array(std::size_t n) { return dom_.start_array(n); }
  bool end_array() { return dom_.end_array(); }
  bool parse_error(std::size_t p, const std::string& t, const nlohmann::detail::exception& e) {
    return dom_.parse_error(p, t, e);
  }

  bool foldedRepeat() const { return foldedRepeat_; }

 private:
  nlohmann::detail::json_sax_dom_parser<json> dom_;
  std::vector<std::set<std::string>> keys_;  // the keys of each open object
  bool foldedRepeat_ = false;
};

bool isKey(const std::string& key, const char* name) { return ta::equalFoldASCII(key, name); }

// The manifest rules applied to a tree whose objects have no repeated keys; nullopt where the
// document must be refused.
std::optional<std::vector<Step>> stepsOf(const json& list) {
  if (list.is_null()) return std::vector<Step>{};
  if (!list.is_array()) return std::nullopt;
  std::vector<Step> steps;
  for (const json& entry : list) {
    Step step;
    if (!entry.is_null()) {
      if (!entry.is_object()) return std::nullopt;
      for (const auto& [key, value] : entry.items()) {
        std::string* field = isKey(key, "adb")    ? &step.ADB
                             : isKey(key, "url")  ? &step.URL
                             : isKey(key, "name") ? &step.Name
                                                  : nullptr;
        if (field == nullptr) continue;
        if (value.is_string()) {
          *field = value.get<std::string>();
        } else if (!value.is_null()) {
          return std::nullopt;
        }
      }
    }
    steps.push_back(std::move(step));
  }
  return steps;
}

std::optional<Manifest> expectedManifest(const json& doc) {
  if (doc.is_null()) return Manifest{};
  if (!doc.is_object()) return std::nullopt;
  Manifest m;
  for (const auto& [key, value] : doc.items()) {
    std::vector<Step>* list = isKey(key, "steps")             ? &m.Steps
                              : isKey(key, "uninstall_steps") ? &m.UninstallSteps
                                                              : nullptr;
    if (list == nullptr) continue;
    auto steps = stepsOf(value);
    if (!steps) return std::nullopt;
    *list = std::move(*steps);
  }
  return m;
}

bool sameSteps(const std::vector<Step>& a, const std::vector<Step>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].ADB != b[i].ADB || a[i].URL != b[i].URL || a[i].Name != b[i].Name) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::istringstream in(bytes);
  const ta::Result<Manifest> decoded = ta::decodeManifest(in);

  json tree;
  TreeReader reader(tree);
  // Not strict, like the decoder: the first complete value counts, whatever follows it.
  const bool parsed = json::sax_parse(bytes, &reader, json::input_format_t::json, false);

  if (!decoded) {
    const std::string& text = decoded.error().text;
    FUZZ_CHECK(!text.empty() && text.size() <= 256);
  }
  if (!parsed) {
    FUZZ_CHECK(!decoded);
    return 0;
  }
  if (decoded) FUZZ_CHECK(tree.is_null() || tree.is_object());
  if (reader.foldedRepeat()) return 0;

  const std::optional<Manifest> expected = expectedManifest(tree);
  FUZZ_CHECK(decoded.ok() == expected.has_value());
  if (decoded) {
    FUZZ_CHECK(sameSteps(decoded.value().Steps, expected->Steps));
    FUZZ_CHECK(sameSteps(decoded.value().UninstallSteps, expected->UninstallSteps));
  }
  return 0;
}
