#pragma once
// What the build fixes about the notes service (CMake cache variables NOTES_SERVICE_ORIGIN and
// NOTES_TEST_CA_FILE). There is no run-time setting for either.

#include <string_view>

namespace memoquill::http {

// "https://" and the host (a test build may add a port); no path, no trailing slash.
std::string_view service_origin();

// A PEM file whose certificates a test build trusts beside the system's; empty in a real build.
std::string_view extra_ca_file();

}  // namespace memoquill::http
