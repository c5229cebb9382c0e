#pragma once
// Replacing a file's whole content so that a crash, a kill or a full disk part-way leaves either
// the old content or the new one, never a mix: the new bytes go to a temporary file in the same
// folder, which is flushed to disk and then renamed over the old file.

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace memoquill {

// Creates or replaces the file at `path` with exactly `bytes`. A link is followed: the file it
// points to is replaced. An existing file keeps its permission bits. On failure the old file is
// unchanged, no temporary file is left, and the error is the system's text.
Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace memoquill
