/*
 * Writes diagnostic lines to standard error under one process-wide mutex, so the lines of
 * different threads never interleave. `log_line` and `write_line` build or take a whole line and
 * write it while holding the mutex. When standard error is the journal (checked once, by matching
 * the device:inode in JOURNAL_STREAM against fstat of descriptor 2), an over-long line goes
 * through `write_cut_line` instead. That path cuts the line on a UTF-8 boundary and appends a size
 * marker. `LineInPieces` holds the same mutex for its whole life, so that its pieces form one
 * line.
 */
#include "notes/diagnostics.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace memoquill {

// Joins the parts first, so the line goes out through a single `write_line` call.
void log_line(std::initializer_list<std::string_view> parts) {
  std::string line;
  for (auto part : parts) line += part;
  line += '\n';
  write_line(line);
}

namespace {

// Every line takes it; a line written in pieces holds it for its whole length.
std::mutex& diagnostics_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Takes no lock itself: every caller holds `diagnostics_mutex`. A failure other than EINTR drops
// the rest of the line.
void write_all(std::string_view line) {
  // One write call; only a pipe that cannot take the whole line makes it continue in pieces.
  const char* at = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    ssize_t written = ::write(STDERR_FILENO, at, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere to report a failing standard error
    }
    at += written;
    left -= static_cast<std::size_t>(written);
  }
}

}  // namespace

void write_line(std::string_view line) {
  if (lines_go_to_journal()) {
    // The limit counts bytes without the line feed. Text of exactly 4096 bytes goes out whole,
    // while 4097 bytes are cut.
    std::string_view text = line.ends_with('\n') ? line.substr(0, line.size() - 1) : line;
    if (text.size() > kJournalLineBytes) return write_cut_line(text, text.size());
  }
  std::lock_guard lock(diagnostics_mutex());
  write_all(line);
}

// The mutex is not recursive, so a thread must not write another line while its own LineInPieces
// lives.
LineInPieces::LineInPieces() { diagnostics_mutex().lock(); }
LineInPieces::~LineInPieces() { diagnostics_mutex().unlock(); }
void LineInPieces::write(std::string_view piece) { write_all(piece); }

bool names_the_file_of(std::string_view journal_stream, int fd) {
  std::uint64_t device = 0, inode = 0;
  const char* end = journal_stream.data() + journal_stream.size();
  // "12:34" gives device 12 and inode 34. A missing colon, extra characters or an overflowing
  // number give false.
  auto [after_device, device_error] = std::from_chars(journal_stream.data(), end, device);
  if (device_error != std::errc() || after_device == end || *after_device != ':') return false;
  auto [after_inode, inode_error] = std::from_chars(after_device + 1, end, inode);
  if (inode_error != std::errc() || after_inode != end) return false;
  struct stat file;
  if (::fstat(fd, &file) != 0) return false;
  return static_cast<std::uint64_t>(file.st_dev) == device &&
         static_cast<std::uint64_t>(file.st_ino) == inode;
}

bool lines_go_to_journal() {
  // Once: standard error is not replaced while the program runs, and every line asks.
  static const bool journal = [] {
    const char* stream = std::getenv("JOURNAL_STREAM");
    return stream && names_the_file_of(stream, STDERR_FILENO);
  }();
  return journal;
}

std::string_view utf8_prefix(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t cut = bytes;
  // Back to the first byte of the character at the cut: at most three continuation bytes.
  for (int step = 0; step < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++step)
    --cut;
  return text.substr(0, cut);
}

std::string bounded_line(std::string_view head, std::size_t full_size, std::size_t bound) {
  if (full_size <= bound && head.size() == full_size) return std::string(head) + '\n';
  // The ellipsis takes 3 bytes. For 5000 bytes the marker is 25 bytes, which leaves at most 4071
  // bytes of text. A bound smaller than the marker leaves the marker alone, which is then longer
  // than the bound.
  std::string marker = "… [cut from " + std::to_string(full_size) + " bytes]";
  std::string line(utf8_prefix(head, bound > marker.size() ? bound - marker.size() : 0));
  line += marker;
  line += '\n';
  return line;
}

void write_cut_line(std::string_view head, std::size_t full_size) {
  std::string line = bounded_line(head, full_size, kJournalLineBytes);
  std::lock_guard lock(diagnostics_mutex());
  write_all(line);
}

std::string debug_optional(const std::optional<std::string>& value) {
  if (!value) return "None";
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "Some(\"";
  for (char c : *value) {
    auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          out += "\\u{";
          if (byte >= 0x10) out += kHex[byte >> 4];
          out += kHex[byte & 0xf];
          out += '}';
        } else {
          out += c;
        }
    }
  }
  out += "\")";
  return out;
}

}  // namespace memoquill
