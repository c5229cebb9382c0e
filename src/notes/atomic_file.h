#pragma once
// Replacing a file's whole content so that a crash, a kill or a full disk part-way leaves either
// the old content or the new one, never a mix: the new bytes go to a temporary file in the same
// folder, which is flushed to disk and then renamed over the old file. The temporary has no name
// until it is complete where the file system allows it, so a kill leaves nothing behind; the
// program's own temporaries that a kill left all the same are removed at the next replacement in
// their folder, never one that a live writer (of any process) still holds.

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace memoquill {

// Creates or replaces the file at `path` with exactly `bytes`. A link is followed: the file it
// points to is replaced. An existing file keeps its permission bits. On failure the old file is
// unchanged, no temporary file is left, and the error is the system's text (also when the path
// cannot be looked at).
Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace memoquill
