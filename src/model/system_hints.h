// The hint after a failure the program saw itself (the network, the services, the files of this
// PC): told from the error's fault and code, never from its text.
#pragma once

#include <optional>

#include "model/hint.h"
#include "platform/result.h"

namespace ta {

std::optional<Hint> systemFailureHint(const Error& error);

}  // namespace ta
