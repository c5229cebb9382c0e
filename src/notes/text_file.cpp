/*
 * Reads whole files with POSIX calls and sorts the failures of a look-up. path_exists and
 * read_file_bytes_if_present share means_absent, so a definite absence answers false or nothing,
 * while any other errno becomes its system text. The readers open the file with O_CLOEXEC in a
 * UniqueFd, which closes it on every return; read_rest does the reading, and read_text_file adds
 * the UTF-8 check through simdjson.
 */
#include "notes/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <simdjson.h>

#include "notes/unique_fd.h"

namespace memoquill {

// The generic category maps an errno value to the C library's message for it.
std::string system_error_text(int error_number) { return std::generic_category().message(error_number); }

bool means_absent(int error_number) {
  return error_number == ENOENT || error_number == ENOTDIR || error_number == ENAMETOOLONG;
}

Result<bool> path_exists(const std::filesystem::path& path) {
  struct stat info {};
  // stat follows links, so a link to nothing answers ENOENT and reads as absent.
  if (::stat(path.c_str(), &info) == 0) return true;
  if (means_absent(errno)) return false;
  return fail(system_error_text(errno));
}

namespace {

// What is left to read of an open file; fails with the system's error text.
Result<std::string> read_rest(int fd) {
  // Sized from the metadata, growing when the file is longer than it said.
  struct stat info {};
  // A failed fstat or a size of zero starts the buffer empty; the loop grows it, so files whose
  // metadata reports 0 are still read whole.
  std::string bytes(::fstat(fd, &info) == 0 && info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0,
                    '\0');
  std::size_t have = 0;
  for (;;) {
    // The buffer grows by 4096 plus half of what it holds: from 0 to 4096 bytes, then, when those
    // are full, to 10240.
    if (have == bytes.size()) bytes.resize(have + 4096 + have / 2);
    ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
    // A read of zero bytes is the end of the file.
    if (got == 0) break;
    if (got < 0) {
      // A read cut short by a signal is simply tried again.
      if (errno == EINTR) continue;
      return fail(system_error_text(errno));
    }
    have += static_cast<std::size_t>(got);
  }
  // Cuts the unused tail of the last growth.
  bytes.resize(have);
  return bytes;
}

}  // namespace

Result<std::string> read_file_bytes(const std::filesystem::path& path) {
  // O_CLOEXEC keeps the descriptor out of any program started from this process.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return fail(system_error_text(errno));
  return read_rest(fd.get());
}

Result<std::optional<std::string>> read_file_bytes_if_present(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd)
    return means_absent(errno) ? Result<std::optional<std::string>>(std::nullopt)
                               : fail(system_error_text(errno));
  Result<std::string> bytes = read_rest(fd.get());
  if (!bytes) return std::move(bytes).take_error();
  return std::optional<std::string>(std::move(bytes).value());
}

Result<std::string> read_text_file(const std::filesystem::path& path) {
  auto bytes = read_file_bytes(path);
  // A failed read passes through unchanged; only bytes that were read are checked.
  if (bytes && !simdjson::validate_utf8(bytes->data(), bytes->size())) {
    return fail("the file is not valid UTF-8 text");
  }
  return bytes;
}

}  // namespace memoquill
