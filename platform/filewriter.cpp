// The replacement of a file, step by step: look at the target, make the
// temporary file, write, give it the target's owner, group and mode, flush
// it, rename it over the target, flush the folder. What the file system
// cannot keep (platform/filesystem.h) is skipped, never a reason to fail.
#include "platform/filewriter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/filesystem.h"
#include "platform/profile.h"
#include "platform/sysutils.h"

namespace platform {

namespace {

int SetTimes(int fd, const timespec times[2]) { return ::futimens(fd, times); }

constexpr TFileCalls kSystemCalls{::write, ::fsync, ::fchmod, ::fchown, SetTimes};
// Set before any other file's initialisation runs (constant initialisation):
// a write made that early finds the system's calls.
TFileCalls calls = kSystemCalls;

// errno keeps the reason too, for callers that answer with a flag (CopyFile).
[[noreturn]] void RaiseCreateError(const std::string& path, int error) {
  EFCreateError failure("Cannot create file \"" + path + "\". " + SystemErrorMessage(error));
  errno = error;
  throw failure;
}

// The mask new files get, read where it can be read without changing it:
// umask() both sets and answers, and another thread creating a file in the
// moment between would get the wrong one.
mode_t CreationMask() {
  if (const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC); fd >= 0) {
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n > 0) {
      buffer[n] = '\0';
      if (const char* line = std::strstr(buffer, "\nUmask:")) {
        char* end = nullptr;
        const unsigned long mask = std::strtoul(line + 7, &end, 8);
        if (end != line + 7) return static_cast<mode_t>(mask & 0777);
      }
    }
  }
  // Kernels before 4.7 do not tell it there.
  static std::mutex maskMutex;
  std::lock_guard<std::mutex> lock(maskMutex);
  const mode_t mask = ::umask(0077);
  ::umask(mask);
  return mask;
}

// What a replacement of a file finds: where it lands, and what the new file
// takes over from the old one.
struct ReplacedFile {
  std::string target;   // the file itself, its links followed
  bool exists = false;
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
};

// Checks that the file a replacement of path lands in may be written, and
// what the new one takes over; raises as the write itself would.
ReplacedFile ExamineReplacement(const std::string& path) {
  ReplacedFile file{ReplacementTarget(path)};
  struct stat st;
  if (::stat(file.target.c_str(), &st) != 0) {
    if (errno != ENOENT) RaiseCreateError(path, errno);
    file.mode = 0666 & ~CreationMask();
    return file;
  }
  if (S_ISDIR(st.st_mode)) RaiseCreateError(path, EISDIR);
  // The rename would pass over a file the user may not write (the folder's
  // permission is all it asks for); the platform refused that. A file with
  // no write bit at all was read-only to every user there, root included.
  if (::faccessat(AT_FDCWD, file.target.c_str(), W_OK, AT_EACCESS) != 0) RaiseCreateError(path, errno);
  if ((st.st_mode & 0222) == 0) RaiseCreateError(path, EACCES);
  file.exists = true;
  file.mode = st.st_mode & 07777;
  file.owner = st.st_uid;
  file.group = st.st_gid;
  return file;
}

// A file in a folder several users share (a group folder) stays theirs:
// its owner where this user may give it (root), else at least its group
// where he belongs to it. Where neither is allowed the file becomes the
// writer's, as any new file would; that is no reason to refuse the write.
void KeepOwnership(int fd, const ReplacedFile& file) {
  struct stat st;
  if (!file.exists || ::fstat(fd, &st) != 0) return;
  if (st.st_uid == file.owner && st.st_gid == file.group) return;
  if (calls.changeOwner(fd, file.owner, file.group) == 0 || st.st_gid == file.group) return;
  // Fails for a group this user is not in: the file takes his, as a new one would.
  (void)calls.changeOwner(fd, static_cast<uid_t>(-1), file.group);
}

// The folder's entry of the rename reaches the disk as well. Once the
// rename is done the replacement stands: a file system that cannot flush a
// folder (some answer EINVAL) has nothing more to do, and no other failure
// there could take the new file back.
void SyncFolderOf(const std::string& target) {
  const std::string folder = ExtractFilePath(target);
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)calls.sync(fd);
  ::close(fd);
}

// Writes all of bytes; the failing call's errno, or 0.
int WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = calls.write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

// A flush fails for real (EIO, ENOSPC: the data may not be on the disk) or
// because the file system has none to give.
bool Flushed(int fd) { return calls.sync(fd) == 0 || FileSystemCannot(errno); }

// The folder a target lies in, as a user reads its name.
std::string FolderOf(const std::string& target) {
  const std::string folder = ExcludeTrailingPathDelimiter(ExtractFilePath(target));
  return folder.empty() ? "." : folder;
}

}  // namespace

std::string ReplacementTarget(const std::string& path) {
  // As the kernel follows them: at most 40 links, a relative one read from
  // the folder of the link that holds it. A loop ends at a link, which the
  // look at the file then reports.
  std::string current = path;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st;
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n;
    while ((n = ::readlink(current.c_str(), link.data(), link.size())) == static_cast<ssize_t>(link.size()))
      link.resize(link.size() * 2);
    if (n <= 0) return current;
    link.resize(static_cast<size_t>(n));
    current = link[0] == '/' ? link : ExtractFilePath(current) + link;
  }
  return current;
}

TFileWriter::TFileWriter(const std::string& path, TInPlace inPlace) : path_(path) {
  // A file that may not be written is refused before anything is made.
  const ReplacedFile file = ExamineReplacement(path);
  target_ = file.target;
  // Created new, owner-only, under a name no other writer has: mkostemp
  // opens with O_CREAT | O_EXCL, so a name planted in its way (a link to
  // another file) is never written through. Not "*.cmp" or "*.ini": no
  // search for catalogs or source files lists a file half written.
  temporary_ = target_ + ".~XXXXXX";
  fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    const int error = errno;
    temporary_.clear();
    // The folder takes no new files from this user (and not merely this name:
    // a FAT driver refuses names it cannot store with EPERM as well).
    const bool folderClosed = (error == EACCES || error == EPERM) &&
                              ::faccessat(AT_FDCWD, FolderOf(target_).c_str(), W_OK, AT_EACCESS) != 0;
    if (!folderClosed) RaiseCreateError(path_, error);
    // The file itself may be written: the checks above said so.
    if (file.exists && inPlace == TInPlace::WhereFolderIsClosed) {
      inPlace_ = true;
      return;
    }
    EFCreateError failure("Cannot create file \"" + path_ + "\". The folder \"" + FolderOf(target_) +
                          "\" is not writable: " + SystemErrorMessage(error));
    errno = error;
    throw failure;
  }
  // Owner-only as made, and no wider than the file it replaces from the
  // start: a file the others may not read stays closed to them throughout.
  if (file.exists && (file.mode & 0600) != 0600) (void)calls.changeMode(fd_, file.mode & 0600);
}

TFileWriter::~TFileWriter() { Cancel(); }

void TFileWriter::Cancel() {
  const int error = errno;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty() && !committed_) ::unlink(temporary_.c_str());
  temporary_.clear();
  inPlace_ = false;
  bytes_.clear();
  errno = error;
}

void TFileWriter::Fail(int error) {
  Cancel();
  RaiseCreateError(path_, error);
}

void TFileWriter::WriteBytes(std::string_view bytes) {
  if (inPlace_) {
    if (position_ > bytes_.size()) bytes_.resize(position_, '\0');
    bytes_.replace(position_, std::min(bytes.size(), bytes_.size() - position_), bytes);
    position_ += bytes.size();
    return;
  }
  if (fd_ < 0) RaiseCreateError(path_, EBADF);
  if (const int error = WriteAll(fd_, bytes); error != 0) Fail(error);
}

int64_t TFileWriter::Read(void* buffer, int64_t count) {
  if (inPlace_) {
    if (count <= 0 || position_ >= bytes_.size()) return 0;
    const size_t n = std::min(static_cast<size_t>(count), bytes_.size() - position_);
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return static_cast<int64_t>(n);
  }
  if (fd_ < 0 || count <= 0) return 0;
  ssize_t n;
  while ((n = ::read(fd_, buffer, static_cast<size_t>(count))) < 0 && errno == EINTR) {
  }
  return n < 0 ? 0 : n;
}

int64_t TFileWriter::Write(const void* buffer, int64_t count) {
  // A short count would reach the user as a bare "Stream write error", with
  // neither the file nor the reason.
  if (count <= 0) return 0;
  WriteBytes(std::string_view(static_cast<const char*>(buffer), static_cast<size_t>(count)));
  return count;
}

int64_t TFileWriter::Seek(int64_t offset, TSeekOrigin origin) {
  if (inPlace_) {
    const int64_t base = origin == TSeekOrigin::soBeginning ? 0
                         : origin == TSeekOrigin::soCurrent ? static_cast<int64_t>(position_)
                                                            : static_cast<int64_t>(bytes_.size());
    if (base + offset < 0) return -1;
    position_ = static_cast<size_t>(base + offset);
    return static_cast<int64_t>(position_);
  }
  if (fd_ < 0) return -1;
  const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                     : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                        : SEEK_END;
  return ::lseek(fd_, static_cast<off_t>(offset), whence);
}

void TFileWriter::SetModificationTime(const timespec& modified) {
  if (fd_ < 0 && !inPlace_) RaiseCreateError(path_, EBADF);
  // Given at Commit: every write before it would set the time to now.
  timeSet_ = true;
  modified_ = modified;
}

void TFileWriter::Commit() {
  if (inPlace_) return CommitInPlace();
  if (fd_ < 0) RaiseCreateError(path_, EBADF);
  // The target as it is now: another program may have changed it since the
  // writer was made.
  ReplacedFile file;
  try {
    file = ExamineReplacement(path_);
  } catch (const EFCreateError&) {
    Fail(errno);
  }
  if (timeSet_) {
    const timespec times[2] = {{0, UTIME_OMIT}, modified_};
    if (calls.setTimes(fd_, times) != 0 && !FileSystemCannot(errno)) Fail(errno);
  }
  KeepOwnership(fd_, file);
  // After the owner: a change of owner clears the set-id bits. A file
  // system without modes leaves the file as it shows all files; where a
  // change is refused, the file stays owner-only, never wider.
  const mode_t mode = file.exists ? file.mode : file.mode & newFileMode_;
  if (calls.changeMode(fd_, mode) != 0 && !FileSystemCannot(errno)) Fail(errno);
  // The bytes reach the disk before the name does: after a power cut the
  // name holds the old file or the whole new one, never an empty one.
  if (!Flushed(fd_)) Fail(errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) Fail(errno);
  if (::rename(temporary_.c_str(), file.target.c_str()) != 0) Fail(errno);
  committed_ = true;
  temporary_.clear();
  SyncFolderOf(file.target);
  FilesChangedHere();
}

void TFileWriter::CommitInPlace() {
  ReplacedFile file;
  try {
    file = ExamineReplacement(path_);
  } catch (const EFCreateError&) {
    Fail(errno);
  }
  // Never created here: a file gone meanwhile cannot be made in this folder.
  const int fd = ::open(file.target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) Fail(errno == ENOENT ? EACCES : errno);
  struct stat st;
  const int opened = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : !S_ISREG(st.st_mode) ? ENODEV : 0;
  if (opened != 0) {
    ::close(fd);
    Fail(opened);
  }
  // From the first byte on the old file is no longer whole: a failure now
  // says so.
  int error = WriteAll(fd, bytes_);
  if (error == 0 && ::ftruncate(fd, static_cast<off_t>(bytes_.size())) != 0) error = errno;
  if (error == 0 && timeSet_) {
    const timespec times[2] = {{0, UTIME_OMIT}, modified_};
    if (calls.setTimes(fd, times) != 0 && !FileSystemCannot(errno)) error = errno;
  }
  if (error == 0 && !Flushed(fd)) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    Cancel();
    EFCreateError failure("Cannot write file \"" + path_ + "\" in place (its folder \"" + FolderOf(file.target) +
                          "\" is not writable). " + SystemErrorMessage(error) +
                          ". The file may now be cut short or hold part of the new text.");
    errno = error;
    throw failure;
  }
  committed_ = true;
  inPlace_ = false;
  bytes_.clear();
  FilesChangedHere();
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  // Our own temporary file and rename rather than QSaveFile: QSaveFile takes
  // a short write (a full disk, a size limit) for success and commits a cut
  // file. Here every byte is checked before the old file is replaced.
  TFileWriter writer(path, TInPlace::WhereFolderIsClosed);
  writer.WriteBytes(bytes);
  writer.Commit();
}

bool IsWriterTemporaryName(std::string_view name) {
  // mkostemp's letters: A-Z, a-z, 0-9.
  constexpr size_t kLetters = 6;
  if (name.size() < 1 + 2 + kLetters) return false;
  const size_t mark = name.size() - kLetters - 2;
  if (name.substr(mark, 2) != ".~") return false;
  for (const char c : name.substr(mark + 2))
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

namespace {

timespec TimeOfDay() {
  timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

TClockCall abandonClock = TimeOfDay;

}  // namespace

TClockCall SetAbandonClock(TClockCall call) {
  std::swap(abandonClock, call);
  return call;
}

int RemoveAbandonedTemporaries(const std::string& folder) {
  // A write changes its file's status with every block it writes, and
  // Commit with every step up to the rename; a quarter of an hour without a
  // change is no write under way.
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return 0;
  timespec before = abandonClock();
  before.tv_sec -= kTemporaryAbandonedAfter;
  const uid_t user = ::geteuid();
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsWriterTemporaryName(entry->d_name)) continue;
    struct stat st;
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != user || st.st_nlink != 1) continue;
    const timespec& changed = st.st_ctim;
    if (changed.tv_sec > before.tv_sec || (changed.tv_sec == before.tv_sec && changed.tv_nsec > before.tv_nsec))
      continue;
    if (::unlinkat(::dirfd(dir), entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

TFileCalls SystemFileCalls() { return kSystemCalls; }

TFileCalls SetFileCalls(const TFileCalls& replacement) {
  const TFileCalls previous = calls;
  calls = replacement;
  return previous;
}

TFileSyncCall SetFileSyncCall(TFileSyncCall call) {
  const TFileSyncCall previous = calls.sync;
  calls.sync = call != nullptr ? call : ::fsync;
  return previous;
}

}  // namespace platform
