/* Preloaded (LD_PRELOAD) into a process under test, it makes the file system fail as network and
 * FUSE folders do:
 *   MEMOQUILL_EIO_PATH=PATH   every metadata query (stat, lstat, fstatat, statx) of exactly PATH
 *                             fails with EIO;
 *   MEMOQUILL_EIO_CALLS=open  every opening (open, openat) of exactly PATH fails so instead;
 *   MEMOQUILL_EIO_TIMES=N     only the first N of them do (unset: all);
 *   MEMOQUILL_KILL_AT=PATH    the process is killed (SIGKILL) as it opens exactly PATH, as a crash
 *                             or a power cut at that step would end it;
 *   MEMOQUILL_NO_TMPFILE=1    opening an unnamed file (O_TMPFILE) fails with EOPNOTSUPP, as on a
 *                             file system that has none. */
#define _GNU_SOURCE
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

static atomic_long failed_queries;

static int is_path(const char* setting, const char* path) {
  const char* chosen = getenv(setting);
  return chosen != NULL && path != NULL && strcmp(chosen, path) == 0;
}

/* Whether a call of kind `calls` ("stat" or "open") of `path` fails. */
static int call_fails(const char* calls, const char* path) {
  const char* chosen_calls = getenv("MEMOQUILL_EIO_CALLS");
  if (strcmp(chosen_calls != NULL ? chosen_calls : "stat", calls) != 0 ||
      !is_path("MEMOQUILL_EIO_PATH", path))
    return 0;
  const char* times = getenv("MEMOQUILL_EIO_TIMES");
  if (times != NULL && atomic_fetch_add(&failed_queries, 1) >= atol(times)) return 0;
  errno = EIO;
  return 1;
}

static int query_fails(const char* path) { return call_fails("stat", path); }

/* Whether an opening of `path` with `flags` ends here: killed, or failing with errno set. */
static int open_fails(const char* path, int flags) {
  if (is_path("MEMOQUILL_KILL_AT", path)) raise(SIGKILL);
  if (call_fails("open", path)) return 1;
  const char* refused = getenv("MEMOQUILL_NO_TMPFILE");
  if ((flags & O_TMPFILE) != O_TMPFILE || refused == NULL || strcmp(refused, "1") != 0) return 0;
  errno = EOPNOTSUPP;
  return 1;
}

#define NEXT(name, type) ((type)dlsym(RTLD_NEXT, name))

#define STAT_LIKE(name, stat_type)                                           \
  int name(const char* path, struct stat_type* info) {                       \
    if (query_fails(path)) return -1;                                        \
    return NEXT(#name, int (*)(const char*, struct stat_type*))(path, info); \
  }
STAT_LIKE(stat, stat)
STAT_LIKE(stat64, stat64)
STAT_LIKE(lstat, stat)
STAT_LIKE(lstat64, stat64)

#define FSTATAT_LIKE(name, stat_type)                                                                 \
  int name(int folder, const char* path, struct stat_type* info, int flags) {                         \
    if (query_fails(path)) return -1;                                                                 \
    return NEXT(#name, int (*)(int, const char*, struct stat_type*, int))(folder, path, info, flags); \
  }
FSTATAT_LIKE(fstatat, stat)
FSTATAT_LIKE(fstatat64, stat64)

int statx(int folder, const char* path, int flags, unsigned int mask, struct statx* info) {
  if (query_fails(path)) return -1;
  return NEXT("statx", int (*)(int, const char*, int, unsigned int, struct statx*))(folder, path, flags, mask,
                                                                                    info);
}

#define OPEN_LIKE(name)                                                       \
  int name(const char* path, int flags, ...) {                                \
    va_list rest;                                                             \
    va_start(rest, flags);                                                    \
    mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(rest, mode_t) : 0; \
    va_end(rest);                                                             \
    if (open_fails(path, flags)) return -1;                                   \
    return NEXT(#name, int (*)(const char*, int, ...))(path, flags, mode);    \
  }
OPEN_LIKE(open)
OPEN_LIKE(open64)

#define OPENAT_LIKE(name)                                                               \
  int name(int folder, const char* path, int flags, ...) {                              \
    va_list rest;                                                                       \
    va_start(rest, flags);                                                              \
    mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(rest, mode_t) : 0;           \
    va_end(rest);                                                                       \
    if (open_fails(path, flags)) return -1;                                             \
    return NEXT(#name, int (*)(int, const char*, int, ...))(folder, path, flags, mode); \
  }
OPENAT_LIKE(openat)
OPENAT_LIKE(openat64)
