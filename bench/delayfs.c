// A folder seen through FUSE as over a slow link: every call the kernel
// makes waits a round trip, and the bytes read or written wait as long as a
// link of the given rate takes to carry them. The calls and the bytes are
// counted in a small file both sides map, so that a benchmark can say what
// the work it ran asked of the link.
//
//   delayfs SOURCE COUNTERS DELAY_US NS_PER_BYTE MOUNTPOINT
//
// It mounts without caches of names or attributes, as a share that answers
// every look from the server, and goes to the background once mounted.
#define FUSE_USE_VERSION 31
#define _GNU_SOURCE

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "delayfs_counters.h"

// Absolute path of the real folder, set once in main; every path the kernel passes begins with
// '/', and Under appends it to this to reach the source.
static const char* source;
static long delayMicroseconds;
static double nanosecondsPerByte;
// Points at the shared mapping, or at unmapped when the file could not be mapped, so Travel can
// always add to it without a check.
static struct DelayCounters* counters;
static struct DelayCounters unmapped;

// One round trip, and the time the link takes for the bytes.
static void Travel(size_t readBytes, size_t writtenBytes) {
  // The totals are only ever added to and are read as lone numbers, so relaxed order is enough
  // even when calls come from several threads at once.
  __atomic_fetch_add(&counters->calls, 1, __ATOMIC_RELAXED);
  __atomic_fetch_add(&counters->bytesRead, readBytes, __ATOMIC_RELAXED);
  __atomic_fetch_add(&counters->bytesWritten, writtenBytes, __ATOMIC_RELAXED);
  // With DELAY_US 200 and NS_PER_BYTE 8, a read of 4096 bytes waits 200 * 1000 + 8 * 4096 = 232768
  // ns.
  const double ns = (double)delayMicroseconds * 1000.0 + nanosecondsPerByte * (double)(readBytes + writtenBytes);
  // Splits the wait into whole seconds and the remaining nanoseconds, dropping any fraction: 1.5e9
  // ns becomes {1, 500000000}.
  struct timespec wait = {(time_t)(ns / 1e9), (long)((long long)ns % 1000000000LL)};
  // nanosleep writes the time still to go into wait when a signal cuts it short, so the loop
  // sleeps only the rest; it stops on success or on any error other than EINTR.
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

// snprintf never writes past PATH_MAX, and cuts a longer result short.
static void Under(char* out, const char* path) { snprintf(out, PATH_MAX, "%s%s", source, path); }

// Declares a buffer of the given name holding the source path of a mounted path, so each handler
// gets it in one line.
#define FULL(name, path) \
  char name[PATH_MAX];   \
  Under(name, path)

// Turns libc's -1 with errno into FUSE's negative errno. Any other result becomes 0, so it fits
// only calls whose success value is not needed.
static int Result(int r) { return r < 0 ? -errno : 0; }

// Zero timeouts make the kernel ask again for every name and attribute, so each look costs a round
// trip. use_ino passes the source's inode numbers through, and nullpath_ok 0 means handlers are
// always given a path.
static void* Init(struct fuse_conn_info* conn, struct fuse_config* config) {
  (void)conn;
  config->use_ino = 1;
  config->attr_timeout = 0;
  config->entry_timeout = 0;
  config->negative_timeout = 0;
  config->nullpath_ok = 0;
  return NULL;
}

// With an open file it asks the descriptor. Otherwise it uses lstat, so a symbolic link is
// described itself and not its target.
static int GetAttr(const char* path, struct stat* st, struct fuse_file_info* fi) {
  Travel(0, 0);
  if (fi != NULL) return Result(fstat((int)fi->fh, st));
  FULL(p, path);
  return Result(lstat(p, st));
}

static int Access(const char* path, int mask) {
  Travel(0, 0);
  FULL(p, path);
  return Result(access(p, mask));
}

static int ReadLink(const char* path, char* buffer, size_t size) {
  Travel(0, 0);
  FULL(p, path);
  // readlink does not end the text with a zero, so reading at most size - 1 bytes leaves room for
  // the one written below.
  const ssize_t n = readlink(p, buffer, size - 1);
  if (n < 0) return -errno;
  buffer[n] = '\0';
  return 0;
}

// One round trip for the whole listing, however many entries it has. offset is ignored and every
// entry is passed with offset 0, so fill takes them all in one pass and returns nonzero once its
// buffer is full.
static int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info* fi,
                   enum fuse_readdir_flags flags) {
  (void)offset, (void)fi, (void)flags;
  Travel(0, 0);
  FULL(p, path);
  DIR* dir = opendir(p);
  if (dir == NULL) return -errno;
  struct dirent* entry;
  while ((entry = readdir(dir)) != NULL) {
    struct stat st = {0};
    st.st_ino = entry->d_ino;
    // The d_type values are the file-type bits of st_mode shifted right by 12, so shifting back
    // restores them: DT_DIR 4 gives 040000, S_IFDIR.
    st.st_mode = (mode_t)entry->d_type << 12;
    if (fill(buffer, entry->d_name, &st, 0, 0)) break;
  }
  closedir(dir);
  return 0;
}

static int MakeDir(const char* path, mode_t mode) {
  Travel(0, 0);
  FULL(p, path);
  return Result(mkdir(p, mode));
}

static int Unlink(const char* path) {
  Travel(0, 0);
  FULL(p, path);
  return Result(unlink(p));
}

static int RemoveDir(const char* path) {
  Travel(0, 0);
  FULL(p, path);
  return Result(rmdir(p));
}

static int SymLink(const char* target, const char* path) {
  Travel(0, 0);
  FULL(p, path);
  return Result(symlink(target, p));
}

// The flags reach renameat2 unchanged, so RENAME_NOREPLACE and RENAME_EXCHANGE act as they would
// on the source.
static int Rename(const char* from, const char* to, unsigned int flags) {
  Travel(0, 0);
  FULL(f, from);
  FULL(t, to);
  return Result(renameat2(AT_FDCWD, f, AT_FDCWD, t, flags));
}

static int Link(const char* from, const char* to) {
  Travel(0, 0);
  FULL(f, from);
  FULL(t, to);
  return Result(link(f, t));
}

static int ChangeMode(const char* path, mode_t mode, struct fuse_file_info* fi) {
  Travel(0, 0);
  if (fi != NULL) return Result(fchmod((int)fi->fh, mode));
  FULL(p, path);
  return Result(chmod(p, mode));
}

static int ChangeOwner(const char* path, uid_t uid, gid_t gid, struct fuse_file_info* fi) {
  Travel(0, 0);
  if (fi != NULL) return Result(fchown((int)fi->fh, uid, gid));
  FULL(p, path);
  // lchown, like lstat above, acts on a symbolic link itself.
  return Result(lchown(p, uid, gid));
}

static int Truncate(const char* path, off_t size, struct fuse_file_info* fi) {
  Travel(0, 0);
  if (fi != NULL) return Result(ftruncate((int)fi->fh, size));
  FULL(p, path);
  return Result(truncate(p, size));
}

static int SetTimes(const char* path, const struct timespec times[2], struct fuse_file_info* fi) {
  Travel(0, 0);
  if (fi != NULL) return Result(futimens((int)fi->fh, times));
  FULL(p, path);
  // AT_SYMLINK_NOFOLLOW sets a link's own times, as lchown does.
  return Result(utimensat(AT_FDCWD, p, times, AT_SYMLINK_NOFOLLOW));
}

// The descriptor stored in fi->fh is the one that Read, Write, FSync, Release and the fi branches
// above use.
static int Create(const char* path, mode_t mode, struct fuse_file_info* fi) {
  Travel(0, 0);
  FULL(p, path);
  // The kernel's flags carry O_CREAT, and mode is applied as given because main cleared the umask.
  const int fd = open(p, fi->flags, mode);
  if (fd < 0) return -errno;
  fi->fh = (uint64_t)fd;
  return 0;
}

static int Open(const char* path, struct fuse_file_info* fi) {
  Travel(0, 0);
  FULL(p, path);
  const int fd = open(p, fi->flags);
  if (fd < 0) return -errno;
  fi->fh = (uint64_t)fd;
  return 0;
}

// Charges only the bytes pread returned. A short read at the end of a file costs only what came
// back, and a failed read still costs a round trip.
static int Read(const char* path, char* buffer, size_t size, off_t offset, struct fuse_file_info* fi) {
  (void)path;
  const ssize_t n = pread((int)fi->fh, buffer, size, offset);
  Travel(n > 0 ? (size_t)n : 0, 0);
  return n < 0 ? -errno : (int)n;
}

static int Write(const char* path, const char* buffer, size_t size, off_t offset, struct fuse_file_info* fi) {
  (void)path;
  // Charges the requested size before writing, whether or not pwrite writes all of it.
  Travel(0, size);
  const ssize_t n = pwrite((int)fi->fh, buffer, size, offset);
  return n < 0 ? -errno : (int)n;
}

static int StatFs(const char* path, struct statvfs* st) {
  Travel(0, 0);
  FULL(p, path);
  return Result(statvfs(p, st));
}

// Nothing to do on the source, but the kernel sends a flush at each close of a descriptor, so it
// still costs a round trip.
static int Flush(const char* path, struct fuse_file_info* fi) {
  (void)path, (void)fi;
  Travel(0, 0);
  return 0;
}

static int Release(const char* path, struct fuse_file_info* fi) {
  (void)path;
  Travel(0, 0);
  // After this, fi->fh no longer names an open descriptor.
  close((int)fi->fh);
  return 0;
}

static int FSync(const char* path, int dataOnly, struct fuse_file_info* fi) {
  (void)path;
  Travel(0, 0);
  return Result(dataOnly ? fdatasync((int)fi->fh) : fsync((int)fi->fh));
}

// Operations left out of this table never reach Travel, so they are neither delayed nor counted.
static const struct fuse_operations kOperations = {
    .init = Init,
    .getattr = GetAttr,
    .access = Access,
    .readlink = ReadLink,
    .readdir = ReadDir,
    .mkdir = MakeDir,
    .unlink = Unlink,
    .rmdir = RemoveDir,
    .symlink = SymLink,
    .rename = Rename,
    .link = Link,
    .chmod = ChangeMode,
    .chown = ChangeOwner,
    .truncate = Truncate,
    .utimens = SetTimes,
    .create = Create,
    .open = Open,
    .read = Read,
    .write = Write,
    .statfs = StatFs,
    .flush = Flush,
    .release = Release,
    .fsync = FSync,
};

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: %s SOURCE COUNTERS DELAY_US NS_PER_BYTE MOUNTPOINT\n", argv[0]);
    return 2;
  }
  static char root[PATH_MAX];
  // The path is made absolute so that the handlers still find the source after fuse_main sends the
  // process to the background, which changes its working directory.
  if (realpath(argv[1], root) == NULL) {
    perror(argv[1]);
    return 1;
  }
  source = root;
  // atol and atof give 0 for text that is not a number, which means no wait.
  delayMicroseconds = atol(argv[3]);
  nanosecondsPerByte = atof(argv[4]);
  // If the counters file cannot be opened, sized or mapped, the filesystem still runs and waits,
  // but its counts stay in this process.
  counters = &unmapped;
  const int fd = open(argv[2], O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // Sizing the file to the struct backs the whole mapping. A new file starts at zero, while an
  // existing file of that size keeps its totals and they grow from there.
  if (fd >= 0 && ftruncate(fd, sizeof(struct DelayCounters)) == 0) {
    void* shared = mmap(NULL, sizeof(struct DelayCounters), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (shared != MAP_FAILED) counters = (struct DelayCounters*)shared;
  }
  // The mapping stays valid after its descriptor is closed.
  if (fd >= 0) close(fd);
  // Without -f, fuse_main goes to the background once mounted. The count of 4 leaves out the
  // closing NULL.
  char* fuseArgs[] = {argv[0], argv[5], "-o", "fsname=delayfs,subtype=delayfs", NULL};
  // Without this, the modes given to mkdir, create and open would be masked again by this
  // process's own umask.
  umask(0);
  return fuse_main(4, fuseArgs, &kOperations, NULL);
}
