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

// Writes `line`, which ends in a line feed, in one write.
void write_line(std::string_view line);

// A line as long as a whole answer, written piece by piece without ever being whole in memory;
// the lines of other threads wait until it is complete. The last piece ends in a line feed.
class LineInPieces {
 public:
  LineInPieces();
  ~LineInPieces();
  LineInPieces(const LineInPieces&) = delete;
  LineInPieces& operator=(const LineInPieces&) = delete;
  void write(std::string_view piece);
};

// An optional text in debug notation: None, or Some("text") with backslash escapes.
std::string debug_optional(const std::optional<std::string>& value);

}  // namespace memoquill
