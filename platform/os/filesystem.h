#pragma once
// What the file system a file lies on can keep, and how a change of a file
// there can be seen. One place decides it, by the file system's type as the
// kernel names it (statfs), for every part of the platform that writes,
// compares or locks files: a local disk, a stick (FAT, exFAT), a FUSE driver
// (sshfs, a FAT driver, a bind mount) or a network share (NFS, SMB, 9p, Ceph,
// AFS and the like) each differ, and guessing from a file's times tells none
// of them apart.
#include <string>

namespace platform {

struct TFileSystemTraits {
  // A file's status (inode, size, times of change) changes with every change
  // of its bytes, so that a status seen the same safely past the last change
  // proves the bytes the same. Not so where the status comes from a client's
  // cache or a clock of another machine (network and FUSE file systems), or
  // where a driver never moves a time stamp (FAT and exFAT): there only the
  // bytes tell.
  bool statusProvesUnchanged = true;
  // Every change passes through this kernel, so that its change reports
  // (inotify) are complete.
  bool reportsEveryChange = true;
  // A read may be answered from what a client cached: a size that is stale
  // for a while makes a read short, so bytes found different there are told
  // to the user rather than taken silently.
  bool readsMayBeStale = false;
  // Known as a network share by its type. A FUSE file system or a type not
  // known here is treated as carefully, but a message names no medium for it.
  bool knownShare = false;

  bool operator==(const TFileSystemTraits&) const = default;
};

// The traits of the file system of the given type (statfs's f_type). A type
// not known here (and FUSE, whose driver may be anything) gets the careful
// answer of a network file system: its bytes compared, never its status
// trusted.
TFileSystemTraits FileSystemTraitsOfType(unsigned long type);
// The traits of the file system path lies on (the folder's, where path names
// nothing yet); the careful answer where neither can be looked at. One
// statfs call: callers that compare a file often keep the answer with what
// they compare (as TFileIdentity does).
TFileSystemTraits FileSystemTraitsOf(const std::string& path);

// FileSystemTraitsOf(path).statusProvesUnchanged: false where a file's
// status may stay the same while its bytes change (network and FUSE file
// systems, FAT and exFAT).
bool StatusProvesUnchanged(const std::string& path);
// FileSystemTraitsOf(path).readsMayBeStale: a read there may show a file as
// it was a moment ago, or cut short.
bool ReadsMayBeStale(const std::string& path);

// True when error is a file system's answer that it cannot do what was
// asked at all (no modes, owners or time stamps to keep on FAT, a fixed mode
// on an SMB mount, no flush of a folder): ENOSYS, EOPNOTSUPP, EPERM,
// EINVAL. Keeping a file's mode, owner, group or time, or flushing a folder,
// is skipped on such an answer, never a reason to refuse a write. A real
// failure (a full disk, a read-only medium, an I/O error) is not one.
bool FileSystemCannot(int error);

}  // namespace platform
