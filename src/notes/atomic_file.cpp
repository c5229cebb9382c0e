#include "notes/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <string>

#include "notes/text_file.h"

namespace memoquill {

namespace {

namespace fs = std::filesystem;

// A fixed-length name, so that a target name near the file system's limit still fits.
std::string temporary_name() {
  static const std::uint64_t process_seed = std::random_device{}() * 0x9E3779B97F4A7C15ull ^ ::getpid();
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t value = process_seed + 0xBF58476D1CE4E5B9ull * ++counter;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name = ".memoquill-";
  for (int shift = 60; shift >= 0; shift -= 4) name += kHex[(value >> shift) & 0xf];
  return name + ".tmp";
}

Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(system_error_text(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// Makes the rename itself durable. Best effort: the new content is already in place, and a
// failure here cannot be undone by reporting it.
void sync_folder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

Result<void> replace_file(const fs::path& path, std::string_view bytes) {
  fs::path target = path;
  std::error_code ignored;
  if (fs::is_symlink(path, ignored)) {
    if (auto resolved = fs::canonical(path, ignored); !ignored) target = resolved;
  }
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";

  fs::path temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary = folder / temporary_name();
    // 0666 before the umask, as for a file created in place.
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt == 8)) return fail(system_error_text(errno));
  }
  auto give_up = [&](int error_number) -> Result<void> {
    if (fd >= 0) ::close(fd);
    ::unlink(temporary.c_str());
    return fail(system_error_text(error_number));
  };

  struct stat old_file {};
  if (::stat(target.c_str(), &old_file) == 0 && S_ISREG(old_file.st_mode)) {
    ::fchmod(fd, old_file.st_mode & 07777);
  }
  if (auto written = write_all(fd, bytes); !written) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return written;
  }
  if (::fsync(fd) != 0) return give_up(errno);
  int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return give_up(errno);
  if (::rename(temporary.c_str(), target.c_str()) != 0) return give_up(errno);
  sync_folder(folder);
  return {};
}

}  // namespace memoquill
