#include "notes/file_lock.h"

#include <sys/file.h>

#include <cerrno>

#include "notes/text_file.h"

namespace memoquill {

Result<FileLock> lock_exclusively(int fd, bool wait) {
  for (;;) {
    if (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0) return FileLock::held;
    switch (errno) {
      case EINTR:
        continue;
      case EWOULDBLOCK:
        return FileLock::busy;
      case ENOLCK:
      case EOPNOTSUPP:
      case ENOSYS:
      // NFS keeps these as byte-range locks, and grants an exclusive one only to a descriptor open
      // for writing, which a folder's never is.
      case EBADF:
        return FileLock::unsupported;
      default:
        return fail(system_error_text(errno));
    }
  }
}

}  // namespace memoquill
