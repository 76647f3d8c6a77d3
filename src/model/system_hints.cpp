#include "model/system_hints.h"

namespace ta {

std::optional<Hint> systemFailureHint(const Error& error) {
  switch (error.fault) {
    default:
      return std::nullopt;
  }
}

}  // namespace ta
