#pragma once
// Advisory whole-file locks (flock(2)). A lock belongs to one open of a file or folder: two opens
// conflict within one process as between processes, and the lock goes when the descriptor is
// closed, also when its process is killed.

#include "base/result.h"

namespace memoquill {

enum class FileLock {
  held,         // this descriptor holds the lock now
  busy,         // another open holds it (only when not waiting)
  unsupported,  // the file system keeps no such locks (for this descriptor)
};

// Takes the exclusive lock on `fd`, waiting for it or not; fails with the system's error text.
Result<FileLock> lock_exclusively(int fd, bool wait);

}  // namespace memoquill
