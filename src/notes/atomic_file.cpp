#include "notes/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <random>
#include <string>

#include "notes/file_lock.h"
#include "notes/text_file.h"
#include "notes/unique_fd.h"

namespace memoquill {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTemporaryPrefix = ".memoquill-", kTemporarySuffix = ".tmp";
constexpr std::size_t kTemporaryDigits = 16;

// A fixed-length name, so that a target name near the file system's limit still fits.
std::string temporary_name() {
  static const std::uint64_t process_seed = std::random_device{}() * 0x9E3779B97F4A7C15ull ^ ::getpid();
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t value = process_seed + 0xBF58476D1CE4E5B9ull * ++counter;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name(kTemporaryPrefix);
  for (int shift = 60; shift >= 0; shift -= 4) name += kHex[(value >> shift) & 0xf];
  return name.append(kTemporarySuffix);
}

bool is_temporary_name(std::string_view name) {
  if (name.size() != kTemporaryPrefix.size() + kTemporaryDigits + kTemporarySuffix.size() ||
      !name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix))
    return false;
  for (char c : name.substr(kTemporaryPrefix.size(), kTemporaryDigits)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when `name` in the folder is still the file that `fd` has open.
bool still_named(int folder, const std::string& name, int fd) {
  struct stat named {};
  struct stat held {};
  return ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &held) == 0 &&
         same_file(named, held);
}

// Our temporaries that no live writer holds: left by a process killed between naming its
// temporary and renaming it, or, where the folder takes no unnamed files, while writing it. A
// writer holds the lock on its temporary from before it has a name until it is renamed, so one
// that can be locked here is stale; where the file system keeps no locks nothing is removed.
void remove_stale_temporaries(int folder) {
  int scan = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (scan < 0) return;
  // Owns the descriptor from here on, and closes it.
  std::unique_ptr<DIR, int (*)(DIR*)> entries(::fdopendir(scan), &::closedir);
  if (!entries) {
    ::close(scan);
    return;
  }
  while (const dirent* entry = ::readdir(entries.get())) {
    std::string name = entry->d_name;
    struct stat info {};
    if (!is_temporary_name(name) || ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode))
      continue;
    // Open for writing: NFS grants an exclusive lock only to such a descriptor.
    UniqueFd file(::openat(folder, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    auto locked = lock_exclusively(file.get(), /*wait=*/false);
    if (!locked || *locked != FileLock::held || !still_named(folder, name, file.get())) continue;
    ::unlinkat(folder, name.c_str(), 0);
  }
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

// The file being written, locked by this writer until it is closed with its owner, after the
// rename. Unnamed where the file system allows it (a kill then leaves nothing); named only just
// before it is renamed over the target.
class Temporary {
 public:
  explicit Temporary(int folder) : folder_(folder) {}
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;
  ~Temporary() {
    if (!name_.empty()) ::unlinkat(folder_, name_.c_str(), 0);
  }

  Result<void> open() {
    // 0666 before the umask, as for a file created in place.
    fd_ = UniqueFd(::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (fd_) return lock();
    return open_named();
  }
  int fd() const { return fd_.get(); }

  // Gives the unnamed file its name; a named one has it already.
  Result<void> name() {
    if (!name_.empty()) return {};
    std::string link = "/proc/self/fd/" + std::to_string(fd_.get());
    for (int attempt = 0;; ++attempt) {
      std::string name = temporary_name();
      int linked = ::linkat(AT_FDCWD, link.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW);
      // Without /proc: the same by the descriptor itself (needs CAP_DAC_READ_SEARCH).
      if (linked != 0 && errno == ENOENT)
        linked = ::linkat(fd_.get(), "", folder_, name.c_str(), AT_EMPTY_PATH);
      if (linked == 0) {
        name_ = std::move(name);
        return {};
      }
      if (errno != EEXIST || attempt == 8) return fail(system_error_text(errno));
    }
  }

  // Renames it over `target` (a name in the folder); it is no temporary any more.
  Result<void> rename_over(const std::string& target) {
    if (::renameat(folder_, name_.c_str(), folder_, target.c_str()) != 0)
      return fail(system_error_text(errno));
    name_.clear();
    return {};
  }

 private:
  Result<void> lock() {
    auto locked = lock_exclusively(fd_.get(), /*wait=*/true);
    if (!locked) return std::move(locked).take_error();
    return {};
  }

  // A cleaner in another process may take a new file before this writer locks it: then the name
  // is gone (or about to go) once the lock is ours, and a new name is tried.
  Result<void> open_named() {
    for (int attempt = 0;; ++attempt) {
      std::string name = temporary_name();
      fd_ = UniqueFd(::openat(folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
      if (!fd_) {
        if (errno != EEXIST || attempt == 8) return fail(system_error_text(errno));
        continue;
      }
      name_ = name;
      if (auto locked = lock(); !locked) return locked;
      if (still_named(folder_, name_, fd_.get())) return {};
      name_.clear();
      if (attempt == 8) return fail(system_error_text(EEXIST));
    }
  }

  int folder_;
  UniqueFd fd_;
  std::string name_;
};

// The file that a replacement of `path` writes: a link's target, else the path itself.
Result<fs::path> replaced_file(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (means_absent(errno)) return path;
    return fail(system_error_text(errno));
  }
  std::error_code ignored;
  if (S_ISLNK(info.st_mode)) {
    if (auto resolved = fs::canonical(path, ignored); !ignored) return resolved;
  }
  return path;
}

}  // namespace

Result<void> replace_file(const fs::path& path, std::string_view bytes) {
  auto target = replaced_file(path);
  if (!target) return std::move(target).take_error();
  fs::path folder_path = target->parent_path();
  if (folder_path.empty()) folder_path = ".";
  UniqueFd folder(::open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return fail(system_error_text(errno));
  remove_stale_temporaries(folder.get());

  Temporary temporary(folder.get());
  if (auto opened = temporary.open(); !opened) return opened;
  struct stat old_file {};
  if (::stat(target->c_str(), &old_file) == 0 && S_ISREG(old_file.st_mode)) {
    ::fchmod(temporary.fd(), old_file.st_mode & 07777);
  }
  if (auto written = write_all(temporary.fd(), bytes); !written) return written;
  if (::fsync(temporary.fd()) != 0) return fail(system_error_text(errno));
  if (auto named = temporary.name(); !named) return named;
  if (auto renamed = temporary.rename_over(target->filename().native()); !renamed) return renamed;
  // Makes the rename itself durable. Best effort: the new content is already in place, and a
  // failure here cannot be undone by reporting it.
  ::fsync(folder.get());
  return {};
}

}  // namespace memoquill
