// The replacement of a file, step by step: look at the target, make the
// temporary file, write, decide whether the new file can be what the old
// one was (TakeOver), then either give it the old one's owner, group,
// access list, attributes and mode, flush it, rename it over the target and
// flush the folder, or write the target in place behind a safety copy. What
// the file system cannot keep (platform/os/filesystem.h) is skipped, never a
// reason to fail.
#include "platform/os/filewriter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/os/filesystem.h"
#include "platform/os/profile.h"
#include "platform/os/sysutils.h"

namespace platform {

namespace {

int SetTimes(int fd, const timespec times[2]) { return ::futimens(fd, times); }
int SetAttribute(int fd, const char* name, const void* value, size_t size) {
  return ::fsetxattr(fd, name, value, size, 0);
}

constexpr TFileCalls kSystemCalls{::write, ::fsync, ::fchmod, ::fchown, SetTimes, SetAttribute};
// Set before any other file's initialisation runs (constant initialisation):
// a write made that early finds the system's calls.
TFileCalls calls = kSystemCalls;

thread_local std::string lastFailure, lastFailed;

// The marks of the writer's own files: hidden, beside the file they serve,
// and named as no user names a file.
constexpr std::string_view kMarker = ".~dravlen-";
constexpr std::string_view kSafetyTag = "safety-";
constexpr size_t kRandomLetters = 12;
constexpr std::string_view kAccessList = "system.posix_acl_access";

// A failure that left the file untouched. errno keeps the reason too, for
// callers that answer with a flag (CopyFile); the reason says all there is.
[[noreturn]] void RaiseUntouched(const std::string& message, int error) {
  EFCreateError failure(message);
  lastFailure.clear();
  errno = error;
  throw failure;
}

[[noreturn]] void RaiseCreateError(const std::string& path, int error) {
  RaiseUntouched("Cannot create file \"" + path + "\". " + SystemErrorMessage(error), error);
}

// A failure after the file was touched: its words are what the callers pass on.
template <typename Failure>
[[noreturn]] void RaiseTouched(const std::string& target, Failure failure, int error) {
  lastFailure = failure.what();
  lastFailed = target;
  FilesChangedHere();
  errno = error;
  throw failure;
}

// What a replacement of a file finds: where it lands, and what the old file is.
struct ReplacedFile {
  std::string target;   // the file itself, its links followed
  bool exists = false;
  struct stat st {};
};

std::string FollowLinks(const std::string& path, struct stat& st, int& looked);

// Checks that the file a replacement of path lands in may be written;
// raises as the write itself would.
ReplacedFile ExamineReplacement(const std::string& path) {
  ReplacedFile file;
  // The last look of the links' walk is the look at the file itself, unless
  // the walk ended at a link (a loop, too many): that one is looked through.
  int looked = 0;
  file.target = FollowLinks(path, file.st, looked);
  if (looked == 0 && S_ISLNK(file.st.st_mode)) looked = ::stat(file.target.c_str(), &file.st) == 0 ? 0 : errno;
  if (looked != 0) {
    if (looked != ENOENT) RaiseCreateError(path, looked);
    return file;
  }
  if (S_ISDIR(file.st.st_mode)) RaiseCreateError(path, EISDIR);
  // The rename would pass over a file the user may not write (the folder's
  // permission is all it asks for); the platform refused that. A file with
  // no write bit at all was read-only to every user there, root included.
  if (::faccessat(AT_FDCWD, file.target.c_str(), W_OK, AT_EACCESS) != 0) RaiseCreateError(path, errno);
  if ((file.st.st_mode & 0222) == 0) RaiseCreateError(path, EACCES);
  file.exists = true;
  return file;
}

// The folder a target lies in, as a user reads its name.
std::string FolderOf(const std::string& target) {
  const std::string folder = ExcludeTrailingPathDelimiter(ExtractFilePath(target));
  return folder.empty() ? "." : folder;
}

std::string RandomLetters() {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[kRandomLetters];
  size_t got = 0;
  while (got < sizeof random) {
    const ssize_t n = ::getrandom(random + got, sizeof random - got, 0);
    if (n > 0) got += static_cast<size_t>(n);
    else if (errno != EINTR) break;
  }
  // Without the kernel's randomness (never on a kernel this runs on) the
  // clock and the process tell names apart well enough: O_EXCL keeps them apart.
  timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  unsigned long long mix =
      static_cast<unsigned long long>(now.tv_nsec) ^ (static_cast<unsigned long long>(::getpid()) << 32);
  std::string letters(kRandomLetters, 'A');
  for (size_t i = 0; i < kRandomLetters; ++i) {
    const unsigned value = i < got ? random[i] : static_cast<unsigned>((mix >>= 5) + i);
    letters[i] = kLetters[value % (sizeof kLetters - 1)];
  }
  return letters;
}

// A name of the writer's own in folder (ending in '/', or empty) for a file
// named name: hidden, the name cut (on a character's boundary) where the
// whole would pass the 255 bytes a name may have.
std::string WriterName(const std::string& folder, std::string_view name, std::string_view tag, bool hidden) {
  const size_t room = 255 - (hidden ? 1 : 0) - kMarker.size() - tag.size() - kRandomLetters;
  if (name.size() > room) {
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name = name.substr(0, cut);
  }
  return folder + (hidden ? "." : "") + std::string(name) + std::string(kMarker) + std::string(tag) + RandomLetters();
}

// Creates a file of the writer's own, new, under a name no other file has:
// O_EXCL, so a name planted in its way (a link to another file) is never
// written through. The descriptor, or -1 with errno.
int CreateOwnFile(std::string& made, const std::string& folder, std::string_view name, std::string_view tag,
                  bool hidden, mode_t mode) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    made = WriterName(folder, name, tag, hidden);
    const int fd = ::open(made.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0 || errno != EEXIST) {
      if (fd < 0) made.clear();
      return fd;
    }
  }
  made.clear();
  errno = EEXIST;
  return -1;
}

// Writes all of bytes; the failing call's errno, or 0. A safety copy goes
// through the system's own write: a test's failing write is the target's.
int WriteAll(int fd, std::string_view bytes, ssize_t (*write)(int, const void*, size_t) = nullptr) {
  if (write == nullptr) write = calls.write;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

// The whole of what fd holds, from its start; errno's reason, or 0.
int ReadWhole(int fd, std::string& bytes) {
  bytes.clear();
  char buffer[65536];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    bytes.append(buffer, static_cast<size_t>(n));
    at += n;
  }
}

// A flush fails for real (EIO, ENOSPC: the data may not be on the disk) or
// because the file system has none to give.
bool Flushed(int fd) { return calls.sync(fd) == 0 || FileSystemCannot(errno); }

// The folder's entry of a rename reaches the disk as well: errno's reason
// where a flush failed for real, else 0. A file system that cannot flush a
// folder (some answer EINVAL) has nothing more to do.
int SyncFolderOf(const std::string& target) {
  const int fd = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  const int error = Flushed(fd) ? 0 : errno;
  ::close(fd);
  return error;
}

// A failure of the medium itself, which no other way of writing escapes;
// any other refusal to give the new file something (no right to give an
// owner, an attribute the file system will not take) is met by writing in
// place, where the file keeps all it has.
bool MediumFails(int error) { return error == EIO || error == EROFS; }

// An extended attribute of the file at path: 0 and its value, or errno's
// reason. Asked with room for the usual small value first: one call where
// it fits, every call a round trip on a share.
int ReadAttribute(const std::string& path, const char* name, std::string& value) {
  value.resize(256);
  for (int attempt = 0; attempt < 5; ++attempt) {
    const ssize_t n = ::getxattr(path.c_str(), name, value.data(), value.size());
    if (n >= 0) {
      value.resize(static_cast<size_t>(n));
      return 0;
    }
    if (errno != ERANGE) return errno;   // larger, or grown meanwhile: its size asked
    const ssize_t size = ::getxattr(path.c_str(), name, nullptr, 0);
    if (size < 0) return errno;
    value.resize(static_cast<size_t>(size));
    if (size == 0) return 0;   // a buffer of none would be asked its size again
  }
  return ERANGE;
}

// The names of the extended attributes of the file at path, each ended by a
// NUL: 0, or errno's reason. Asked with room first, as a value is.
int ListAttributes(const std::string& path, std::string& names) {
  names.resize(1024);
  for (int attempt = 0; attempt < 5; ++attempt) {
    const ssize_t n = ::listxattr(path.c_str(), names.data(), names.size());
    if (n >= 0) {
      names.resize(static_cast<size_t>(n));
      return 0;
    }
    if (errno != ERANGE) return errno;
    const ssize_t size = ::listxattr(path.c_str(), nullptr, 0);
    if (size < 0) return errno;
    names.resize(static_cast<size_t>(size));
    if (size == 0) return 0;
  }
  return ERANGE;
}

bool Unsupported(int error) { return error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS; }

enum class Verdict { Rename, InPlace, Failed };

// The access list and the user's extended attributes of the old file, given
// to the new one; a list the new file took from its folder's default, which
// the old one lacks, taken away (it would give access the file never gave).
// One listing of the old file's names answers both: an access list is one
// of them.
Verdict CopyAttributes(int fd, const std::string& target, int& error) {
  std::string names;
  if (const int listed = ListAttributes(target, names); listed != 0)
    return Unsupported(listed) ? Verdict::Rename : Verdict::InPlace;
  bool hasAccessList = false;
  for (size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1)
    hasAccessList = hasAccessList || names.c_str() + at == kAccessList;
  std::string value;
  if (hasAccessList) {
    const int read = ReadAttribute(target, kAccessList.data(), value);
    // Gone meanwhile: the old file changed, and keeps what it has now.
    if (read != 0) return Verdict::InPlace;
    if (calls.setAttribute(fd, kAccessList.data(), value.data(), value.size()) != 0) {
      error = errno;
      return MediumFails(error) ? Verdict::Failed : Verdict::InPlace;
    }
  } else if (::fgetxattr(fd, kAccessList.data(), nullptr, 0) >= 0 && ::fremovexattr(fd, kAccessList.data()) != 0) {
    error = errno;
    return MediumFails(error) ? Verdict::Failed : Verdict::InPlace;
  }
  for (size_t at = 0; at < names.size();) {
    const std::string name = names.c_str() + at;
    at += name.size() + 1;
    // An access list of another kind (NFSv4's, a rich one) has no copy here:
    // only the file itself keeps it.
    if (name.rfind("system.", 0) == 0 && name != kAccessList && name.find("acl") != std::string::npos)
      return Verdict::InPlace;
    if (name.rfind("user.", 0) != 0) continue;
    if (ReadAttribute(target, name.c_str(), value) != 0) return Verdict::InPlace;
    if (calls.setAttribute(fd, name.c_str(), value.data(), value.size()) != 0) {
      error = errno;
      return MediumFails(error) ? Verdict::Failed : Verdict::InPlace;
    }
  }
  return Verdict::Rename;
}

// A sticky folder (a team's shared folder, /tmp) lets a user rename over
// only his own files, or any in a folder of his own.
bool FolderLetsRename(const std::string& target, const struct stat& old) {
  struct stat folder;
  if (::stat(FolderOf(target).c_str(), &folder) != 0 || (folder.st_mode & S_ISVTX) == 0) return true;
  const uid_t user = ::geteuid();
  return folder.st_uid == user || old.st_uid == user;
}

// The one decision: whether the new file at fd can be exactly what the old
// one is (its owner and group, access list, user attributes and mode, given
// to it here) and may take its place by a rename, or the old file must be
// written in place. Failed: the medium failed (error).
Verdict TakeOver(int fd, const ReplacedFile& file, mode_t mode, int& error) {
  const struct stat& old = file.st;
  // Another name of the file would keep the old bytes.
  if (old.st_nlink != 1 || !FolderLetsRename(file.target, old)) return Verdict::InPlace;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    error = errno;
    return Verdict::Failed;
  }
  if (st.st_uid != old.st_uid || st.st_gid != old.st_gid) {
    // Only root may give a file away; a member of the group may give it the group.
    const uid_t owner = st.st_uid != old.st_uid ? old.st_uid : static_cast<uid_t>(-1);
    if (calls.changeOwner(fd, owner, old.st_gid) != 0) {
      error = errno;
      return MediumFails(error) ? Verdict::Failed : Verdict::InPlace;
    }
  }
  if (const Verdict copied = CopyAttributes(fd, file.target, error); copied != Verdict::Rename) return copied;
  // After the owner (a change of owner clears the set-id bits) and the list
  // (whose mask the mode's group bits are).
  if (calls.changeMode(fd, mode) != 0 && MediumFails(errno)) {
    error = errno;
    return Verdict::Failed;
  }
  if (::fstat(fd, &st) != 0) {
    error = errno;
    return Verdict::Failed;
  }
  // A file system without modes or owners shows every file alike: the new
  // one is then what the old one was as well.
  if ((st.st_mode & 07777) != mode || st.st_uid != old.st_uid || st.st_gid != old.st_gid) return Verdict::InPlace;
  return Verdict::Rename;
}

// The folder in the user's state folder where the safety copies go of files
// in folders that take none.
std::string StateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  std::string base;
  if (state != nullptr && state[0] == '/') {
    base = state;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home != nullptr && *home != '\0' ? home : "/tmp") + "/.local/state";
  }
  return IncludeTrailingPathDelimiter(base) + "Quillbarrow/Dravlen/Safety copies/";
}

// A copy of bytes in folder, flushed to the disk with its entry: its path,
// or empty with errno's reason and nothing left.
std::string WriteCopy(const std::string& folder, const std::string& name, bool hidden, std::string_view bytes,
                      const timespec& modified) {
  std::string made;
  const int fd = CreateOwnFile(made, folder, name, kSafetyTag, hidden, 0600);
  if (fd < 0) return std::string();
  int error = WriteAll(fd, bytes, ::write);
  const timespec times[2] = {{0, UTIME_OMIT}, modified};
  (void)::futimens(fd, times);
  if (error == 0 && !Flushed(fd)) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0) error = SyncFolderOf(made);
  if (error == 0) return made;
  ::unlink(made.c_str());
  errno = error;
  return std::string();
}

// A safety copy of bytes, the old ones of target: beside the file where its
// folder takes one (hidden, owner-only), else (a folder closed to the user,
// a full medium) in the user's state folder. Its path, or empty with errno's
// reason.
std::string MakeSafetyCopy(const std::string& target, std::string_view bytes, const timespec& modified) {
  const std::string name = ExtractFileName(target);
  if (std::string beside = WriteCopy(ExtractFilePath(target), name, true, bytes, modified); !beside.empty())
    return beside;
  const std::string state = StateFolder();
  // Made by this user alone, as a settings folder is.
  for (size_t slash = state.find('/', 1); slash != std::string::npos; slash = state.find('/', slash + 1))
    (void)::mkdir(state.substr(0, slash).c_str(), 0700);
  return WriteCopy(state, name, false, bytes, modified);
}

// Writes bytes over the whole of the open file fd: from its start, cut to
// their length, with the time of last change given, flushed. errno's
// reason, or 0.
int Overwrite(int fd, std::string_view bytes, const timespec* modified) {
  if (::lseek(fd, 0, SEEK_SET) != 0) return errno;
  int error = WriteAll(fd, bytes);
  if (error == 0 && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) error = errno;
  if (error == 0 && modified != nullptr) {
    const timespec times[2] = {{0, UTIME_OMIT}, *modified};
    if (calls.setTimes(fd, times) != 0 && !FileSystemCannot(errno)) error = errno;
  }
  if (error == 0 && !Flushed(fd)) error = errno;
  return error;
}

}  // namespace

namespace {

// The file path leads to, its links followed; st its lstat, or looked the
// lstat's errno.
std::string FollowLinks(const std::string& path, struct stat& st, int& looked) {
  // As the kernel follows them: at most 40 links, a relative one read from
  // the folder of the link that holds it. A loop ends at a link, which the
  // look at the file then reports.
  std::string current = path;
  for (int hop = 0; hop < 40; ++hop) {
    looked = ::lstat(current.c_str(), &st) == 0 ? 0 : errno;
    if (looked != 0 || !S_ISLNK(st.st_mode)) return current;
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

}  // namespace

std::string ReplacementTarget(const std::string& path) {
  struct stat st;
  int looked = 0;
  return FollowLinks(path, st, looked);
}

TFileWriter::TFileWriter(const std::string& path, mode_t newFileMode) : path_(path) {
  lastFailure.clear();
  // A file that may not be written is refused before anything is made.
  const ReplacedFile file = ExamineReplacement(path);
  target_ = file.target;
  if (file.exists && S_ISREG(file.st.st_mode)) replaced_ = FileStatOf(file.st);
  // A new file is created as the folder creates one (its default access
  // list, else the umask); one that replaces a file is owner-only, and no
  // wider than that file from the start: a file the others may not read
  // stays closed to them throughout. Hidden and not "*.cmp" or "*.ini": no
  // search for catalogs or source files lists a file half written.
  const mode_t mode = file.exists ? 0600 : newFileMode & 0777;
  fd_ = CreateOwnFile(temporary_, ExtractFilePath(target_), ExtractFileName(target_), "", true, mode);
  if (fd_ < 0) {
    const int error = errno;
    // The folder takes no new files from this user (and not merely this name:
    // a FAT driver refuses names it cannot store with EPERM as well).
    const bool folderClosed = (error == EACCES || error == EPERM) &&
                              ::faccessat(AT_FDCWD, FolderOf(target_).c_str(), W_OK, AT_EACCESS) != 0;
    if (!folderClosed) RaiseCreateError(path_, error);
    // The file itself may be written: the checks above said so.
    if (file.exists) {
      inMemory_ = true;
      return;
    }
    RaiseUntouched("Cannot create file \"" + path_ + "\". The folder \"" + FolderOf(target_) +
                       "\" is not writable: " + SystemErrorMessage(error),
                   error);
  }
  if (file.exists && (file.st.st_mode & 0600) != 0600) (void)calls.changeMode(fd_, file.st.st_mode & 0600);
}

TFileWriter::~TFileWriter() { Cancel(); }

void TFileWriter::Cancel() {
  const int error = errno;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  inMemory_ = false;
  bytes_.clear();
  errno = error;
}

void TFileWriter::Fail(int error) {
  Cancel();
  RaiseCreateError(path_, error);
}

void TFileWriter::WriteBytes(std::string_view bytes) {
  if (inMemory_) {
    if (position_ > bytes_.size()) bytes_.resize(position_, '\0');
    bytes_.replace(position_, std::min(bytes.size(), bytes_.size() - position_), bytes);
    position_ += bytes.size();
    return;
  }
  if (fd_ < 0) RaiseCreateError(path_, EBADF);
  if (const int error = WriteAll(fd_, bytes); error != 0) Fail(error);
}

int64_t TFileWriter::Read(void* buffer, int64_t count) {
  if (inMemory_) {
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
  if (inMemory_) {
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
  if (fd_ < 0 && !inMemory_) RaiseCreateError(path_, EBADF);
  // Given at Commit: every write before it would set the time to now.
  timeSet_ = true;
  modified_ = modified;
}

std::string TFileWriter::StagedBytes() {
  if (inMemory_) return bytes_;
  std::string bytes;
  if (const int error = ReadWhole(fd_, bytes); error != 0) Fail(error);
  return bytes;
}

void TFileWriter::Commit() {
  if (fd_ < 0 && !inMemory_) RaiseCreateError(path_, EBADF);
  // The target as it is now: another program may have changed it since the
  // writer was made.
  ReplacedFile file;
  try {
    file = ExamineReplacement(path_);
  } catch (const EFCreateError&) {
    Fail(errno);
  }
  if (inMemory_) {
    if (!file.exists) Fail(EACCES);   // never created here: the folder takes no new file
    return CommitInPlace(StagedBytes());
  }
  if (timeSet_) {
    const timespec times[2] = {{0, UTIME_OMIT}, modified_};
    if (calls.setTimes(fd_, times) != 0 && !FileSystemCannot(errno)) Fail(errno);
  }
  if (file.exists) {
    int error = 0;
    switch (TakeOver(fd_, file, file.st.st_mode & 07777 & mostMode_, error)) {
      case Verdict::Failed: Fail(error);
      case Verdict::InPlace: {
        const std::string bytes = StagedBytes();
        Cancel();
        return CommitInPlace(bytes);
      }
      case Verdict::Rename: break;
    }
  } else if (struct stat st; ::fstat(fd_, &st) == 0 && (st.st_mode & 07777 & ~mostMode_) != 0) {
    // A file system that keeps no modes shows the file as it shows all.
    if (calls.changeMode(fd_, st.st_mode & 07777 & mostMode_) != 0 && !FileSystemCannot(errno)) Fail(errno);
  }
  // The bytes reach the disk before the name does: after a power cut the
  // name holds the old file or the whole new one, never an empty one.
  if (!Flushed(fd_)) Fail(errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) Fail(errno);
  if (::rename(temporary_.c_str(), file.target.c_str()) != 0) {
    // Refused by a folder that looked as if it allowed it (a sticky folder
    // on a share, a security module): the file is written in place.
    if (!file.exists || (errno != EPERM && errno != EACCES)) Fail(errno);
    fd_ = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) Fail(errno);
    const std::string bytes = StagedBytes();
    Cancel();
    return CommitInPlace(bytes);
  }
  temporary_.clear();
  FilesChangedHere();
  // Once the rename is done the replacement stands; what the folder's flush
  // could not make durable is still told.
  if (const int error = SyncFolderOf(file.target); error != 0)
    RaiseTouched(file.target,
                 EFolderNotFlushed("\"" + path_ + "\" was saved, but the change of its folder may not survive a "
                                   "power cut: " + SystemErrorMessage(error) + "."),
                 error);
}

void TFileWriter::CommitInPlace(const std::string& bytes) {
  inMemory_ = false;
  bytes_.clear();
  const std::string head = "Cannot write file \"" + path_ + "\" in place. ";
  // Never created here: a file gone meanwhile is not made again this way.
  int fd = ::open(target_.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    const int error = errno == ENOENT ? EACCES : errno;
    // A file the user may write but not read leaves no way to keep its old bytes.
    if (error == EACCES && ::access(target_.c_str(), W_OK) == 0)
      RaiseUntouched(head + "Its old bytes cannot be read for a safety copy: " + SystemErrorMessage(error) +
                         ". The file is as it was.",
                     error);
    RaiseCreateError(path_, error);
  }
  struct stat st;
  const int opened = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : !S_ISREG(st.st_mode) ? ENODEV : 0;
  std::string old;
  const int read = opened != 0 ? opened : ReadWhole(fd, old);
  if (read != 0) {
    ::close(fd);
    RaiseCreateError(path_, read);
  }
  const std::string safety = MakeSafetyCopy(target_, old, st.st_mtim);
  if (safety.empty()) {
    const int error = errno;
    ::close(fd);
    RaiseUntouched(head + "No safety copy of its old bytes could be made first: " + SystemErrorMessage(error) +
                       ". The file is as it was.",
                   error);
  }
  // From the first byte on the old file is no longer whole: a failure now
  // puts it back, or says where it is kept.
  int error = Overwrite(fd, bytes, timeSet_ ? &modified_ : nullptr);
  const mode_t narrowed = st.st_mode & 07777 & mostMode_;
  if (error == 0 && narrowed != (st.st_mode & 07777) && calls.changeMode(fd, narrowed) != 0 && !FileSystemCannot(errno))
    error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0) {
    ::unlink(safety.c_str());
    wroteInPlace_ = true;
    FilesChangedHere();
    return;
  }
  const std::string reason = SystemErrorMessage(error) + ". ";
  fd = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  const int restored = fd < 0 ? errno : Overwrite(fd, old, &st.st_mtim);
  if (fd >= 0) ::close(fd);
  if (restored == 0) {
    ::unlink(safety.c_str());
    RaiseTouched(target_, EFCreateError(head + reason + "Its old bytes were put back: the file is as it was."), error);
  }
  RaiseTouched(target_,
               EFileDamaged(head + reason +
                                "The file is damaged: it may be cut short or hold part of the new bytes. Its old "
                                "bytes are kept whole in \"" + safety + "\".",
                            safety),
               error);
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  // Our own temporary file and rename rather than QSaveFile: QSaveFile takes
  // a short write (a full disk, a size limit) for success and commits a cut
  // file. Here every byte is checked before the old file is replaced.
  TFileWriter writer(path);
  writer.WriteBytes(bytes);
  writer.Commit();
}

std::string LastWriteFailure(const std::string& path) {
  if (lastFailure.empty() || (path != lastFailed && ReplacementTarget(path) != lastFailed)) return std::string();
  return lastFailure;
}

bool IsWriterTemporaryName(std::string_view name) {
  // ".", a name, the mark, and the random letters: A-Z, a-z, 0-9.
  if (name.size() < 1 + 1 + kMarker.size() + kRandomLetters || name[0] != '.') return false;
  const size_t mark = name.size() - kRandomLetters - kMarker.size();
  if (name.substr(mark, kMarker.size()) != kMarker) return false;
  for (const char c : name.substr(mark + kMarker.size()))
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
    // What the writer makes: a plain file of this user under one name, a
    // data file never executable nor set-id.
    if (!S_ISREG(st.st_mode) || st.st_uid != user || st.st_nlink != 1 || (st.st_mode & 07111) != 0) continue;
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
