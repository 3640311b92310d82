// The replacement of a file, step by step: look at the target, make the
// temporary file, write, give it the target's owner, group and mode, flush
// it, rename it over the target, flush the folder.
#include "platform/filewriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/profile.h"
#include "platform/sysutils.h"

namespace platform {

namespace {

TFileSyncCall syncCall = ::fsync;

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
  if (::fchown(fd, file.owner, file.group) == 0 || st.st_gid == file.group) return;
  // Fails for a group this user is not in: the file takes his, as a new one would.
  (void)::fchown(fd, static_cast<uid_t>(-1), file.group);
}

// The folder's entry of the rename reaches the disk as well; a file system
// that cannot flush a folder (some answer EINVAL) has nothing more to do.
void SyncFolderOf(const std::string& target) {
  const std::string folder = ExtractFilePath(target);
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)syncCall(fd);
  ::close(fd);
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

TFileWriter::TFileWriter(const std::string& path) : path_(path) {
  // A file that may not be written is refused before anything is made.
  target_ = ExamineReplacement(path).target;
  // Created new, owner-only, under a name no other writer has: mkostemp
  // opens with O_CREAT | O_EXCL, so a name planted in its way (a link to
  // another file) is never written through. Not "*.cmp" or "*.ini": no
  // search for catalogs or source files lists a file half written.
  temporary_ = target_ + ".~XXXXXX";
  fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    const int error = errno;
    temporary_.clear();
    RaiseCreateError(path_, error);
  }
}

TFileWriter::~TFileWriter() { Cancel(); }

void TFileWriter::Cancel() {
  const int error = errno;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty() && !committed_) ::unlink(temporary_.c_str());
  temporary_.clear();
  errno = error;
}

void TFileWriter::Fail(int error) {
  Cancel();
  RaiseCreateError(path_, error);
}

void TFileWriter::WriteBytes(std::string_view bytes) {
  if (fd_ < 0) RaiseCreateError(path_, EBADF);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail(n < 0 ? errno : EIO);
    done += static_cast<size_t>(n);
  }
}

int64_t TFileWriter::Read(void* buffer, int64_t count) {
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
  if (fd_ < 0) return -1;
  const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                     : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                        : SEEK_END;
  return ::lseek(fd_, static_cast<off_t>(offset), whence);
}

void TFileWriter::SetModificationTime(const timespec& modified) {
  if (fd_ < 0) RaiseCreateError(path_, EBADF);
  const timespec times[2] = {{0, UTIME_OMIT}, modified};
  if (::futimens(fd_, times) != 0) Fail(errno);
}

void TFileWriter::Commit() {
  if (fd_ < 0) RaiseCreateError(path_, EBADF);
  // The target as it is now: another program may have changed it since the
  // writer was made.
  ReplacedFile file;
  try {
    file = ExamineReplacement(path_);
  } catch (const EFCreateError&) {
    Fail(errno);
  }
  KeepOwnership(fd_, file);
  // After the owner: a change of owner clears the set-id bits.
  if (::fchmod(fd_, file.mode) != 0) Fail(errno);
  // The bytes reach the disk before the name does: after a power cut the
  // name holds the old file or the whole new one, never an empty one.
  if (syncCall(fd_) != 0) Fail(errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) Fail(errno);
  if (::rename(temporary_.c_str(), file.target.c_str()) != 0) Fail(errno);
  committed_ = true;
  temporary_.clear();
  SyncFolderOf(file.target);
  FilesChangedHere();
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  // Our own temporary file and rename rather than QSaveFile: QSaveFile takes
  // a short write (a full disk, a size limit) for success and commits a cut
  // file. Here every byte is checked before the old file is replaced.
  TFileWriter writer(path);
  writer.WriteBytes(bytes);
  writer.Commit();
}

TFileSyncCall SetFileSyncCall(TFileSyncCall call) {
  const TFileSyncCall previous = syncCall;
  syncCall = call != nullptr ? call : ::fsync;
  return previous;
}

}  // namespace platform
