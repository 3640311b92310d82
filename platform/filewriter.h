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
// lets this user give them); a file that is new gets 0666 less the umask.
// Refused, as the platform refused it, when the file may not be written:
// the user lacks write access to it, or it has no write bit at all
// (read-only to every user, root included), or it is a folder. Every
// failure raises EFCreateError ("Cannot create file \"%s\". %s" with the
// path as given and the system's reason; errno keeps the reason too) and
// leaves the old file as it was and no temporary file behind. A writer
// destroyed without Commit removes its temporary file: the replacement is
// cancelled.
class TFileWriter : public TStream {
 public:
  // Looks at the target (a file that may not be written is refused before
  // anything is made) and creates the temporary file.
  explicit TFileWriter(const std::string& path);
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
  // The new file's time of last change (a copy keeps its source's).
  void SetModificationTime(const timespec& modified);

  // Flushes the bytes, puts the file in the target's place and flushes the
  // folder. Raises EFCreateError, the old file kept, when any step but the
  // folder's flush fails; once the rename is done the replacement stands.
  void Commit();
  // Drops the replacement: the temporary file is removed, the old file kept.
  void Cancel();

  const std::string& Path() const { return path_; }       // as given
  const std::string& Target() const { return target_; }   // links followed
  const std::string& TemporaryPath() const { return temporary_; }
  bool Committed() const { return committed_; }

 private:
  [[noreturn]] void Fail(int error);

  std::string path_, target_, temporary_;
  int fd_ = -1;
  bool committed_ = false;
};

// The whole of bytes as the file path names, through a TFileWriter.
void WriteFileBytes(const std::string& path, std::string_view bytes);

// The call that makes a file's or a folder's data durable (fsync). Tests
// put in one of their own to see what is flushed and when; returns the one
// it replaces.
using TFileSyncCall = int (*)(int fd);
TFileSyncCall SetFileSyncCall(TFileSyncCall call);

}  // namespace platform
