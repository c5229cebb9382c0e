#include "commands/diagnostics.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace memoquill {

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
  std::lock_guard lock(diagnostics_mutex());
  write_all(line);
}

LineInPieces::LineInPieces() { diagnostics_mutex().lock(); }
LineInPieces::~LineInPieces() { diagnostics_mutex().unlock(); }
void LineInPieces::write(std::string_view piece) { write_all(piece); }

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
