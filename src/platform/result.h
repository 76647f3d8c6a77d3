// Errors are values: a failing operation returns an Error whose text is what the user sees.
// No exception crosses a function boundary of the program.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace ta {

// What the program knows of a failure beyond its text, where it saw the failure itself: the hint
// line after the failure and the text in the user's language are chosen by it. Unknown: only the
// text is known (adb's or the system's own words).
enum class Fault {
  Unknown,
  // adb and the programs it runs (code: the exit status, or the time limit in seconds)
  ADBFailed,              // ended with a failure status and said why
  ADBSilent,              // ended with a failure status and said nothing at all
  ADBNothingAfterPrefix,  // ended with a failure status and said only a prefix ("adb: ...FILE:")
  ADBServerRestarted,     // adb's server started during the run: its "* daemon" notices came
  ADBTimedOut,            // ran past its time limit and was ended with everything it started

  // the network, the services and the files of this PC

};

struct Error {
  std::string text;
  Fault fault = Fault::Unknown;
  long long code = 0;  // the fault's own number where it has one (HTTP status, exit status, …)
};

// Success without a value, or an Error.
using Status = std::optional<Error>;

// A value of type T, or an Error.
template <class T>
class Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const Error& error() const { return std::get<1>(v_); }

  // The error as a Status: empty on success.
  Status status() const { return ok() ? Status{} : Status{error()}; }

 private:
  std::variant<T, Error> v_;
};

}  // namespace ta
