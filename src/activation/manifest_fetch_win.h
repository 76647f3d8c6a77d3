// Windows only. Fetching the manifest for one head unit from the manifest service.
#pragma once

#include <chrono>
#include <string>

#include "activation/manifest.h"
#include "platform/result.h"

namespace ta {

// The one limit over the whole exchange: connecting, waiting, and reading the body.
inline constexpr std::chrono::milliseconds kManifestLimit{30'000};

// GET of the build's manifest service address for `androidID`; status 200 only ("HTTP %d"
// otherwise, the body unread); the body is decoded while it arrives. A network failure while
// the body is read is reported as such, not as the JSON error it leaves behind.
Result<Manifest> fetchManifest(const std::string& androidID);

// The same against another service address and limit (tests use a local server).
Result<Manifest> fetchManifest(const std::string& baseURL, const std::string& androidID,
                               std::chrono::milliseconds limit);

}  // namespace ta
