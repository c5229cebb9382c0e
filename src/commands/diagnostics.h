#pragma once
// Diagnostic lines on standard error. Each line goes out in one write, so the lines of tasks that
// run at the same time never interleave.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace memoquill {

// Writes the parts, then a line feed, as one line.
void log_line(std::initializer_list<std::string_view> parts);

// An optional text in debug notation: None, or Some("text") with backslash escapes.
std::string debug_optional(const std::optional<std::string>& value);

}  // namespace memoquill
