// The two services the program talks to: scheme and host, without path or trailing slash.
// Each executable links its own definition (service_addresses.cpp, compiled with the build's
// addresses), so the shipped program and the simulation's program differ only there.
#pragma once

namespace ta::build {

const char* manifestBaseURL();
const char* platformToolsBaseURL();

}  // namespace ta::build
