#pragma once
// Reading whole files as UTF-8 text, and the existence test of the file routines.

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"

namespace memoquill {

// True for the errno values of a look-up that are the system's definite answer that nothing stands
// at the path: no such file, a part of the path that is no folder, or a name too long for any file
// to have. Any other failure to look (an I/O error of a network or FUSE folder, a denied search)
// says nothing about the file, so that a caller never takes a file that is there for a missing one.
bool means_absent(int error_number);

// Whether the path names something (links followed); a failure to look that is not a definite
// absence is the system's error text.
Result<bool> path_exists(const std::filesystem::path& path);

// The whole file's bytes; fails with the system's error text.
Result<std::string> read_file_bytes(const std::filesystem::path& path);

// The whole file's bytes, or none when the path names nothing (a definite absence, as for
// path_exists); any other failure to open or read it is the system's error text.
Result<std::optional<std::string>> read_file_bytes_if_present(const std::filesystem::path& path);

// The whole file; fails with the system's error text, or when the bytes are not valid UTF-8.
Result<std::string> read_text_file(const std::filesystem::path& path);

// The system's text for an errno value.
std::string system_error_text(int error_number);

}  // namespace memoquill
