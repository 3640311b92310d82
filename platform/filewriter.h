#pragma once
// The one way the program replaces a file: the source files, the settings,
// the colours file, catalogs, the installed copy and its backup all go
// through TFileWriter. The new bytes go to a temporary file of the writer's
// own, created new in the target's folder (never opened through a name that
// was there, so a planted link or a second copy of the program writing the
// same file at the same moment cannot share it), are flushed to the disk,
// and take the target's place in one rename; the folder is flushed after
// it. A reader, another copy of the program or a power cut meets the old
// file or the new one, never half of one.
#include <sys/types.h>

#include <ctime>
#include <string>
#include <string_view>

#include "platform/streams.h"

namespace platform {

// The file a replacement of path lands in: path with its symbolic links
// followed (a chain to its end, a relative link read from the folder of the
// link that holds it), so that the link stays a link and its file gets the
// bytes.
std::string ReplacementTarget(const std::string& path);

// A replacement of the file a path names, under way. The new file keeps the
// old one's mode, owner and group (owner and group as far as the system
// lets this user give them; none of them where the file system keeps none,
// as FAT does), and is never readable by more users than the old one while
// it is written; a file that is new gets 0666 less the umask.
// Refused, as the platform refused it, when the file may not be written:
// the user lacks write access to it, or it has no write bit at all
// (read-only to every user, root included), or it is a folder. Every
// failure raises EFCreateError ("Cannot create file \"%s\". %s" with the
// path as given and the system's reason; errno keeps the reason too) and
// leaves the old file as it was and no temporary file behind. A writer
// destroyed without Commit removes its temporary file: the replacement is
// cancelled.
//
// A folder that takes no new files (a shared folder whose owner lets others
// edit the files in it but not add any) leaves no room for the temporary
// file. A writer made with TInPlace::WhereFolderIsClosed then writes a file
// the user may write in place instead, at Commit, after the same checks: the
// bytes are kept until then, and a failure part way is told as one that may
// have cut the file short. Any other writer fails there with a message that
// names the folder as not writable.
enum class TInPlace { Never, WhereFolderIsClosed };

class TFileWriter : public TStream {
 public:
  // Looks at the target (a file that may not be written is refused before
  // anything is made) and creates the temporary file.
  explicit TFileWriter(const std::string& path, TInPlace inPlace = TInPlace::Never);
  ~TFileWriter() override;
  TFileWriter(const TFileWriter&) = delete;
  TFileWriter& operator=(const TFileWriter&) = delete;

  // Appends bytes; raises EFCreateError when they cannot all be written (a
  // full disk, a size limit), cancelling the replacement.
  void WriteBytes(std::string_view bytes);
  // The stream over the temporary file, for writers that write as a stream
  // does. Write fails as WriteBytes does: the error names the file and the
  // reason, never a bare short count.
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  // The new file's time of last change (a copy keeps its source's), where
  // the file system keeps one.
  void SetModificationTime(const timespec& modified);
  // A file that is new gets no permission bits beyond these (a copy is
  // readable by no more users than its source).
  void LimitNewFileMode(mode_t most) { newFileMode_ &= most; }

  // Flushes the bytes, puts the file in the target's place and flushes the
  // folder. Raises EFCreateError, the old file kept, when any step but the
  // folder's flush fails; once the rename is done the replacement stands.
  void Commit();
  // Drops the replacement: the temporary file is removed, the old file kept.
  void Cancel();

  const std::string& Path() const { return path_; }       // as given
  const std::string& Target() const { return target_; }   // links followed
  // Empty while the file is written in place.
  const std::string& TemporaryPath() const { return temporary_; }
  bool InPlace() const { return inPlace_; }
  bool Committed() const { return committed_; }

 private:
  [[noreturn]] void Fail(int error);
  void CommitInPlace();

  std::string path_, target_, temporary_;
  int fd_ = -1;
  bool committed_ = false;
  mode_t newFileMode_ = 07777;
  // Written in place: the bytes and the stream's position, kept until Commit.
  bool inPlace_ = false;
  std::string bytes_;
  size_t position_ = 0;
  bool timeSet_ = false;
  timespec modified_{};
};

// The whole of bytes as the file path names, through a TFileWriter that
// writes in place where the file's folder takes no new files.
void WriteFileBytes(const std::string& path, std::string_view bytes);

// Whether name is one the writer gives its temporary files: a file's name,
// ".~" and six letters or digits.
bool IsWriterTemporaryName(std::string_view name);
// Removes from folder the temporary files of writes cut short (the program
// killed, a stick pulled out), which nothing else ever removes: only those
// certainly the writer's own and abandoned, named as it names them, plain
// files of this user, and unchanged for longer than any write takes
// (kTemporaryAbandonedAfter), so that a write under way in another copy of
// the program keeps its file. Answers how many it removed; a folder that
// cannot be read has none.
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
};
TFileCalls SystemFileCalls();
TFileCalls SetFileCalls(const TFileCalls& calls);

// The flush of that table alone (fsync), for those that only watch or skip
// the flushes; returns the one it replaces.
using TFileSyncCall = int (*)(int fd);
TFileSyncCall SetFileSyncCall(TFileSyncCall call);

}  // namespace platform
