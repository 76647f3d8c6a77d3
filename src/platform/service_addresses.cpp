/*
 * Hands out the two base addresses that the build sets as macros; without either, compilation
 * stops.
 */
#include "platform/service_addresses.h"

#if !defined(TA_MANIFEST_BASE_URL) || !defined(TA_PLATFORM_TOOLS_BASE_URL)
#error "the build defines the service addresses"
#endif

namespace ta::build {

const char* manifestBaseURL() { return TA_MANIFEST_BASE_URL; }
const char* platformToolsBaseURL() { return TA_PLATFORM_TOOLS_BASE_URL; }

}  // namespace ta::build
