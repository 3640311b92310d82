#pragma once
// What a file on disk is, for a program that keeps a file's text and must
// not write over a change it never loaded: which file a path names (device
// and inode), its size, its times of change to the nanosecond, and a digest
// of its bytes. Taken when the file is read or has just been written, and
// compared later with what the path names then: another program may have
// written the file or put another in its place, it may be gone, or the
// medium it lay on may have been taken away with another file now standing
// at its path.
#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Which file a path names and the state its size and times tell.
struct TFileStat {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{}, changed{};
};

TFileStat FileStatOf(const struct stat& st);
bool operator==(const TFileStat& a, const TFileStat& b);
// The file a path names as it stands on the disk, its links followed:
// another file put under its name, or the file written again, gives another
// status (a write within the file system's clock tick at the same size
// aside). Nothing for a path that names no file (a folder included).
std::optional<TFileStat> FileStatAt(const std::string& path);
// True when bytes read at `seen` (taken before they were read) prove that any
// later change of the file must show in its times: the file's last change
// lies further back than the file system's clock tick (whole seconds, or two
// as FAT keeps them, where its times carry no fraction).
bool SafelyPast(const TFileStat& stat, const timespec& seen);

class TFileIdentity {
 public:
  // No file: what a path that names none has.
  TFileIdentity() = default;

  // Reads the whole file that path names, as ReadFileBytes does (raising
  // EFOpenError with the system's reason for a file that is missing, a folder
  // or unreadable), and takes what it is.
  static TFileIdentity Read(const std::string& path, std::string& bytes);
  // What path names now, never raising: no file, a file that cannot be read
  // (known by its status alone), or a file as Read takes it.
  static TFileIdentity Of(const std::string& path);
  // What path names right after this program wrote bytes there: the file's
  // status then, with the bytes written. Nothing is read back: the next
  // comparison reads the bytes, so that a change another program made in
  // between compares as changed.
  static TFileIdentity Written(const std::string& path, std::string_view bytes);

  bool Exists() const { return exists_; }
  // Whether path still names this file with these bytes. A file on another
  // device is another file, whatever it holds; on the same device a file
  // with the same bytes is the same (a copy put in its place, its times
  // touched). The bytes are read only when the size, inode and times leave
  // room for a change they do not show; once read safely past the file's
  // last change, that status alone answers while it stays the same. Where a
  // status cannot prove that (a network or FUSE file system, FAT, exFAT:
  // platform/os/filesystem.h), every comparison reads the bytes; a size seen
  // different still means changed.
  bool Matches(const std::string& path) const;
  // The same; where the comparison read the file and found these bytes, they
  // go to *bytes (else it is left empty), for a caller that works from them.
  bool Matches(const std::string& path, std::string* bytes) const;
  // A look at the file's status alone, for a caller that must not wait for
  // its bytes (the window coming back to the front): true when path names
  // another file or one of another size or times. Where the status proves
  // the bytes (a local disk) it answers as Matches does; elsewhere a file
  // rewritten at the same size without a change of its times shows only to
  // Matches.
  bool StatusSaysChanged(const std::string& path) const;

 private:
  bool exists_ = false;
  bool readable_ = false;
  TFileStat stat_;
  std::string digest_;
  // The status alone proves the bytes unchanged while it stays the same;
  // learnt by a comparison as well.
  mutable bool statTells_ = false;
  // The file system's status shows every change of the file's bytes.
  bool statusProves_ = false;
};

}  // namespace platform
