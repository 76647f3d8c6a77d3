// The manifest is decoded from nlohmann/json's SAX events straight into the records: no JSON
// tree is built, the parser keeps its own nesting on the heap, and values under unknown keys
// are skipped with a depth counter, so deep nesting costs no stack and huge lists no copy.
#include "activation/manifest.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/text.h"

namespace ta {
namespace {

using json = nlohmann::json;

enum class Kind { Null, Other, String, Object, Array };

// How a key matched its field. Within one object an exact key wins over any key that differs
// only in letter case, whatever their order; among keys of equal rank the last one wins, as
// with repeated keys in general. Every matching value is still checked for its kind.
enum Rank : uint8_t { kUnset = 0, kFolded = 1, kExact = 2 };

struct Match {
  int field = -1;  // index into the level's key table; -1 for an unknown key
  Rank rank = kUnset;
};

template <size_t N>
Match matchKey(const std::array<std::string_view, N>& keys, std::string_view key) {
  for (size_t i = 0; i < N; ++i) {
    if (key == keys[i]) return {static_cast<int>(i), kExact};
  }
  for (size_t i = 0; i < N; ++i) {
    if (equalFoldASCII(key, keys[i])) return {static_cast<int>(i), kFolded};
  }
  return {};
}

constexpr std::array<std::string_view, 2> kListKeys = {"steps", "uninstall_steps"};
constexpr std::array<std::string_view, 3> kStepKeys = {"adb", "url", "name"};

class ManifestBuilder {
 public:
  // SAX interface of nlohmann::json.
  bool null() { return value(Kind::Null, nullptr); }
  bool boolean(bool) { return value(Kind::Other, nullptr); }
  bool number_integer(json::number_integer_t) { return value(Kind::Other, nullptr); }
  bool number_unsigned(json::number_unsigned_t) { return value(Kind::Other, nullptr); }
  bool number_float(json::number_float_t, const std::string&) {
    return value(Kind::Other, nullptr);
  }
  bool string(std::string& s) { return value(Kind::String, &s); }
  bool binary(json::binary_t&) { return value(Kind::Other, nullptr); }
  bool start_object(std::size_t) { return value(Kind::Object, nullptr); }
  bool start_array(std::size_t) { return value(Kind::Array, nullptr); }
  bool end_object() { return end(); }
  bool end_array() { return end(); }
  bool key(std::string& k) {
    if (skipDepth_ > 0) return true;
    if (where_ == Where::Top) listMatch_ = matchKey(kListKeys, k);
    if (where_ == Where::Step) stepMatch_ = matchKey(kStepKeys, k);
    return true;
  }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) {
    parseError_ = position;
    parseCause_ = causeOf(e.what());
    return false;
  }

  // The outcome once the parser has returned.
  Result<Manifest> finish(bool parsed, bool inputEnded) {
    if (handlerError_) return *handlerError_;
    if (!parsed || where_ != Where::Done) {
      // A parse error at the very end of the input is a premature end, whatever the token.
      if (inputEnded) return Error{"invalid JSON: premature end of input", Fault::JSONEnd};
      if (parseError_ == 0) return Error{"invalid JSON", Fault::JSONInvalid};
      return Error{"invalid JSON at byte " + std::to_string(parseError_) +
                       (parseCause_.empty() ? "" : ": " + parseCause_),
                   Fault::JSONSyntax,
                   static_cast<long long>(parseError_),
                   {},
                   parseCause_};
    }
    return std::move(manifest_);
  }

 private:
  enum class Where { Document, Top, List, Step, Done };

  // The reason from the parser's message, between "- " and the first "; ", as in
  // "...syntax error while parsing object - unexpected '}'; expected string literal".
  static std::string causeOf(std::string_view what) {
    const size_t syntax = what.find("syntax error");
    if (syntax == std::string_view::npos) return {};
    const size_t dash = what.find("- ", syntax);
    if (dash == std::string_view::npos) return {};
    std::string_view cause = what.substr(dash + 2);
    return std::string(cause.substr(0, cause.find("; ")));
  }

  bool fail(std::string text, Fault fault, std::string subject = {}) {
    handlerError_ = Error{std::move(text), fault, 0, std::move(subject)};
    return false;
  }

  std::string listKey() const { return std::string(kListKeys[listMatch_.field]); }
  std::string listName() const { return "“" + listKey() + "”"; }

  std::vector<Step>& listField(int i) {
    return i == 0 ? manifest_.Steps : manifest_.UninstallSteps;
  }

  std::string& stepField(Step& s, int i) { return i == 0 ? s.ADB : i == 1 ? s.URL : s.Name; }

  // Stores a list or text when its key ranks at least as high as the one that set it before.
  static bool takes(Rank& slot, Rank rank) {
    if (rank < slot) return false;
    slot = rank;
    return true;
  }

  bool value(Kind kind, std::string* text) {
    const bool container = kind == Kind::Object || kind == Kind::Array;
    if (skipDepth_ > 0) {
      if (container) ++skipDepth_;
      return true;
    }
    switch (where_) {
      case Where::Document:
        return documentValue(kind);
      case Where::Top:
        return topValue(kind, container);
      case Where::List:
        return listEntry(kind);
      case Where::Step:
        return stepValue(kind, container, text);
      case Where::Done:
        return true;  // not reached: the parser stops after the first value
    }
    return true;
  }

  // The document itself: an object, or null for an empty manifest.
  bool documentValue(Kind kind) {
    if (kind == Kind::Null) {
      where_ = Where::Done;
      return true;
    }
    if (kind != Kind::Object)
      return fail("the manifest must be a JSON object", Fault::JSONNotObject);
    where_ = Where::Top;
    return true;
  }

  // The value of a key of the document: a list of steps, null, or something skipped.
  bool topValue(Kind kind, bool container) {
    if (listMatch_.field < 0) {
      if (container) skipDepth_ = 1;
      return true;
    }
    if (kind == Kind::Null) {
      if (takes(listRank_[listMatch_.field], listMatch_.rank)) listField(listMatch_.field).clear();
      return true;
    }
    if (kind != Kind::Array)
      return fail(listName() + " must be a list", Fault::JSONNotList, listKey());
    list_.clear();
    where_ = Where::List;
    return true;
  }

  // An entry of a list: a step, or null for an empty one.
  bool listEntry(Kind kind) {
    if (kind != Kind::Null && kind != Kind::Object) {
      return fail("each entry of " + listName() + " must be an object", Fault::JSONNotEntry,
                  listKey());
    }
    list_.emplace_back();
    if (kind == Kind::Object) {
      stepRank_ = {};
      where_ = Where::Step;
    }
    return true;
  }

  // The value of a key of a step: a text, null, or something skipped.
  bool stepValue(Kind kind, bool container, std::string* text) {
    if (stepMatch_.field < 0) {
      if (container) skipDepth_ = 1;
      return true;
    }
    if (kind != Kind::String && kind != Kind::Null) {
      const std::string key(kStepKeys[stepMatch_.field]);
      return fail("“" + key + "” must be a string", Fault::JSONNotText, key);
    }
    if (takes(stepRank_[stepMatch_.field], stepMatch_.rank)) {
      std::string& field = stepField(list_.back(), stepMatch_.field);
      if (text)
        field = std::move(*text);
      else
        field.clear();
    }
    return true;
  }

  bool end() {
    if (skipDepth_ > 0) {
      --skipDepth_;
      return true;
    }
    switch (where_) {
      case Where::Step:
        where_ = Where::List;
        break;
      case Where::List:
        if (takes(listRank_[listMatch_.field], listMatch_.rank)) {
          listField(listMatch_.field) = std::move(list_);
        }
        list_ = {};
        where_ = Where::Top;
        break;
      case Where::Top:
        where_ = Where::Done;
        break;
      default:
        break;
    }
    return true;
  }

  Manifest manifest_;
  Where where_ = Where::Document;
  uint64_t skipDepth_ = 0;  // nesting inside a value under an unknown key
  Match listMatch_, stepMatch_;
  std::array<Rank, 2> listRank_{};
  std::array<Rank, 3> stepRank_{};
  std::vector<Step> list_;  // the list being read; stored when it closes
  std::optional<Error> handlerError_;
  size_t parseError_ = 0;
  std::string parseCause_;
};

}  // namespace

Result<Manifest> decodeManifest(std::istream& in) {
  ManifestBuilder builder;
  bool parsed = false;
  try {
    // Not strict: the parser stops after the first complete value and reads nothing beyond.
    parsed = json::sax_parse(in, &builder, json::input_format_t::json, /*strict=*/false);
  } catch (const std::bad_alloc&) {
    return Error{"manifest too large for memory", Fault::JSONTooLarge};
  } catch (const std::exception&) {
    return Error{"invalid JSON", Fault::JSONInvalid};
  }
  return builder.finish(parsed, in.eof());
}

}  // namespace ta
