#pragma once
// The one way the program replaces a file: the source files, the settings,
// the colours file, catalogs, the installed copy and its backup all go
// through TFileWriter, and one place in it decides how.
//
// Where the new file can be exactly what the old one was (the same owner
// and group, mode, access list and user extended attributes, one name, and
// a folder that lets the user rename over it), the new bytes go to a
// temporary file of the writer's own, created new in the target's folder
// (never opened through a name that was there, so a planted link or a second
// copy of the program writing the same file at the same moment cannot share
// it), are flushed to the disk, and take the target's place in one rename;
// the folder is flushed after it. A reader, another copy of the program or a
// power cut meets the old file or the new one, never half of one.
//
// Where it cannot (another user's file in a team folder, an access list or
// attribute the file system will not give the new file, a file linked under
// a second name, a sticky folder, a folder the user may not add files to),
// the file is written in place, as careful editors do: a safety copy of the
// old bytes first (beside the file where the folder takes one, else in the
// user's state folder), then the new bytes, the flush, and the safety copy
// removed. A write that fails part way puts the old bytes back and says so;
// where even that fails, the failure says that the file is damaged and where
// its intact copy lies (EFileDamaged).
#include <sys/types.h>

#include <ctime>
#include <string>
#include <string_view>
#include <utility>

#include "platform/os/fileidentity.h"
#include "platform/os/streams.h"
#include "platform/os/sysutils.h"

namespace platform {

// The file a replacement of path lands in: path with its symbolic links
// followed (a chain to its end, a relative link read from the folder of the
// link that holds it), so that the link stays a link and its file gets the
// bytes.
std::string ReplacementTarget(const std::string& path);

// A write in place that failed part way and whose old bytes could not be put
// back: the file may be cut short or hold part of the new bytes. The message
// says so and names the safety copy that holds the old bytes whole.
class EFileDamaged : public EFCreateError {
 public:
  EFileDamaged(const std::string& message, std::string intactCopy)
      : EFCreateError(message), intactCopy_(std::move(intactCopy)) {}
  const std::string& IntactCopy() const { return intactCopy_; }

 private:
  std::string intactCopy_;
};

// The file was saved, but the change of its folder could not be flushed to
// the disk: after a power cut the folder may show the old file.
class EFolderNotFlushed : public EFCreateError {
  using EFCreateError::EFCreateError;
};

// A replacement of the file a path names, under way. Refused, as the
// platform refused it, when the file may not be written: the user lacks
// write access to it, or it has no write bit at all (read-only to every
// user, root included), or it is a folder. A failure before the file was
// touched raises EFCreateError ("Cannot create file \"%s\". %s" with the
// path as given and the system's reason; errno keeps the reason too) and
// leaves the old file as it was and no temporary file behind. A writer
// destroyed without Commit removes its temporary file: the replacement is
// cancelled.
//
// A file that is new gets what the folder gives a new file, as a plain
// open(O_CREAT, 0666) there would: the folder's default access list, else
// 0666 less the umask.
class TFileWriter : public TStream {
 public:
  // Looks at the target (a file that may not be written is refused before
  // anything is made) and creates the temporary file; a folder that takes
  // none from this user keeps the bytes in memory until Commit, for a write
  // in place. A file that is new is created as open(O_CREAT, newFileMode)
  // creates it there (a copy passes its source's mode: never wider).
  explicit TFileWriter(const std::string& path, mode_t newFileMode = 0666);
  ~TFileWriter() override;
  TFileWriter(const TFileWriter&) = delete;
  TFileWriter& operator=(const TFileWriter&) = delete;

  // Appends bytes; raises EFCreateError when they cannot all be written (a
  // full disk, a size limit), cancelling the replacement.
  void WriteBytes(std::string_view bytes);
  // The stream over the new bytes, for writers that write as a stream does.
  // Write fails as WriteBytes does: the error names the file and the reason,
  // never a bare short count.
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  // The new file's time of last change (a copy keeps its source's), where
  // the file system keeps one.
  void SetModificationTime(const timespec& modified);
  // The file, new or replaced, gets no permission bits beyond these (a
  // backup is readable by no more users than the file it keeps, also where
  // it replaces a wider one).
  void LimitMode(mode_t most) { mostMode_ &= most; }

  // Puts the new bytes in the target's place, by rename or in place (see
  // above). Raises EFCreateError, the old file kept, when a step before the
  // file is touched fails, and names what became of the file when a write in
  // place fails (its old bytes put back, or EFileDamaged). A folder whose
  // change cannot be flushed after the rename raises EFolderNotFlushed,
  // saying that the file was saved but the change may not survive a power
  // cut.
  void Commit();
  // Drops the replacement: the temporary file is removed, the old file kept.
  void Cancel();

  const std::string& Path() const { return path_; }       // as given
  const std::string& Target() const { return target_; }   // links followed
  // Empty while the bytes are kept in memory.
  const std::string& TemporaryPath() const { return temporary_; }
  // True once Commit wrote the file in place rather than by rename.
  bool WroteInPlace() const { return wroteInPlace_; }
  // The file the writer was made to replace, as it found it; none where
  // there was no file.
  const std::optional<TFileStat>& Replaced() const { return replaced_; }

 private:
  [[noreturn]] void Fail(int error);
  void CommitInPlace(const std::string& bytes);
  std::string StagedBytes();

  std::string path_, target_, temporary_;
  int fd_ = -1;
  mode_t mostMode_ = 07777;
  bool wroteInPlace_ = false;
  std::optional<TFileStat> replaced_;
  // The folder takes no new file: the bytes and the stream's position, kept
  // until Commit.
  bool inMemory_ = false;
  std::string bytes_;
  size_t position_ = 0;
  bool timeSet_ = false;
  timespec modified_{};
};

// The whole of bytes as the file path names, through a TFileWriter.
void WriteFileBytes(const std::string& path, std::string_view bytes);

// What the last failed write of this thread said, when it was a write of
// path (as given, or the file its links lead to) and the file is no longer
// untouched by it (a write in place cut short, its old bytes put back or
// not; a file saved whose folder could not be flushed): the writer's own
// words, which callers that answer with a flag and errno pass on in place of
// the bare reason. Empty when the last write failed before it touched the
// file, or succeeded, or was of another file.
std::string LastWriteFailure(const std::string& path);

// Whether name is one the writer gives its temporary files: hidden, the
// file's name, ".~dravlen-" and twelve letters or digits, a name no user
// gives a file by chance. The names of an earlier writer
// ("<name>.~" and six letters or digits) are not: users give such names too.
bool IsWriterTemporaryName(std::string_view name);
// Removes from folder the temporary files of writes cut short (the program
// killed, a stick pulled out), which nothing else ever removes: only those
// it can prove the writer's own and abandoned: named as it names them,
// plain files of this user under one name, never executable, and unchanged
// for longer than any write takes (kTemporaryAbandonedAfter), so that a
// write under way in another copy of the program keeps its file. Safety
// copies are never removed here: one left behind may hold the only whole
// copy of a file. Answers how many it removed; a folder that cannot be read
// has none.
int RemoveAbandonedTemporaries(const std::string& folder);
// How long a temporary file's status stays unchanged before it counts as
// abandoned. Its time of status change, not of last change: Commit gives
// the file its time of last change (a copy's, maybe years back) before the
// rename, and nothing sets the time of status change back.
constexpr time_t kTemporaryAbandonedAfter = 15 * 60;
// The clock RemoveAbandonedTemporaries reads (the time of day). No file's
// time of status change can be set back, so tests age temporary files by
// putting in a clock that runs ahead; returns the one it replaces.
using TClockCall = timespec (*)();
TClockCall SetAbandonClock(TClockCall call);

// The system calls the writer makes on its files, replaceable as a whole by
// tests that give the answers of file systems and failures no machine at
// hand gives. SetFileCalls returns the table it replaces.
struct TFileCalls {
  ssize_t (*write)(int fd, const void* bytes, size_t count);
  int (*sync)(int fd);   // a file's or a folder's data made durable
  int (*changeMode)(int fd, mode_t mode);
  int (*changeOwner)(int fd, uid_t owner, gid_t group);
  int (*setTimes)(int fd, const timespec times[2]);
  // An extended attribute (an access list or a user's attribute) given.
  int (*setAttribute)(int fd, const char* name, const void* value, size_t size);
};
TFileCalls SystemFileCalls();
TFileCalls SetFileCalls(const TFileCalls& calls);

// The flush of that table alone (fsync), for those that only watch or skip
// the flushes; returns the one it replaces.
using TFileSyncCall = int (*)(int fd);
TFileSyncCall SetFileSyncCall(TFileSyncCall call);

}  // namespace platform
