#pragma once
// Reading whole files as UTF-8 text, and the existence test of the file routines.

#include <filesystem>
#include <string>

#include "base/result.h"

namespace memoquill {

// True when the path's metadata can be queried (links followed); any failure counts as absent.
bool path_exists(const std::filesystem::path& path);

// The whole file; fails with the system's error text, or when the bytes are not valid UTF-8.
Result<std::string> read_text_file(const std::filesystem::path& path);

// The system's text for an errno value.
std::string system_error_text(int error_number);

}  // namespace memoquill
