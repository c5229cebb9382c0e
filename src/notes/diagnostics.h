#pragma once
// Diagnostic lines on standard error. Each line goes out in one write, so the lines of tasks that
// run at the same time never interleave.
//
// Started from a desktop entry, standard error is the systemd journal, which keeps every byte and
// drops other programs' old entries to make room: there no line is longer than kJournalLineBytes.
// Anywhere else (a terminal, a file, a pipe) every line goes out whole.

#include <cstddef>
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
// Not for the journal, where such a line is cut (write_cut_line).
class LineInPieces {
 public:
  LineInPieces();
  ~LineInPieces();
  LineInPieces(const LineInPieces&) = delete;
  LineInPieces& operator=(const LineInPieces&) = delete;
  void write(std::string_view piece);
};

// The longest line written to the journal, in bytes, marker included, line feed excluded.
inline constexpr std::size_t kJournalLineBytes = 4096;

// True when standard error is the journal: JOURNAL_STREAM holds its device and inode (see
// systemd.exec(5)). Decided at the first call, for the whole process.
bool lines_go_to_journal();

// True when `journal_stream`, a value of JOURNAL_STREAM ("device:inode" in decimal), names the
// file open on `fd`.
bool names_the_file_of(std::string_view journal_stream, int fd);

// The longest start of `text` of at most `bytes` bytes that ends on a UTF-8 character boundary.
std::string_view utf8_prefix(std::string_view text, std::size_t bytes);

// The line (with its line feed) whose text, `full_size` bytes without the line feed, begins with
// `head`: whole when it fits in `bound` bytes (head then holds it all), else the start of `head`
// and a marker that gives the full size, together at most `bound` bytes.
std::string bounded_line(std::string_view head, std::size_t full_size, std::size_t bound);

// Writes to the journal a line of `full_size` bytes (without its line feed) of which `head` is the
// start, at least kJournalLineBytes long unless it is the whole line; bounded as above.
void write_cut_line(std::string_view head, std::size_t full_size);

// An optional text in debug notation: None, or Some("text") with backslash escapes.
std::string debug_optional(const std::optional<std::string>& value);

}  // namespace memoquill
