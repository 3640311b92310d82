#include "platform/os/filesystem.h"

#include <sys/statfs.h>

#include <cerrno>

#include "platform/os/sysutils.h"

namespace platform {

namespace {

enum class Kind { LocalDisk, Removable, Network, Unknown };

// The kinds by the magic numbers the kernel reports: every local kernel
// file system named, anything else taken as carefully as a network file
// system is, without claiming to be one.
Kind KindOfType(unsigned long type) {
  switch (type) {
    case 0xEF53:        // ext2, ext3, ext4
    case 0x58465342:    // xfs
    case 0x9123683E:    // btrfs
    case 0x01021994:    // tmpfs
    case 0x858458F6:    // ramfs
    case 0xF2F52010:    // f2fs
    case 0x794C7630:    // overlayfs
    case 0x2FC12FC1:    // zfs
    case 0x52654973:    // reiserfs
    case 0x3153464A:    // jfs
    case 0xCA451A4E:    // bcachefs
    case 0x3434:        // nilfs2
    case 0xF15F:        // ecryptfs (an encrypted home over a local disk)
    case 0x7366746E:    // ntfs3
    case 0x5346544E:    // ntfs (the old driver)
    case 0x482B:        // hfsplus
    case 0x4244:        // hfs
    case 0x73717368:    // squashfs
    case 0xE0F5E1E2:    // erofs
    case 0x24051905:    // ubifs
    case 0x5A4F4653:    // zonefs
    case 0x137D:        // ext (old)
    case 0x137F:        // minix
    case 0x138F:        // minix 2
    case 0x2468:        // minix 2 (30 char names)
    case 0x4D5A:        // minix 3
    case 0x012FF7B7:    // coh, sysv and xenix
    case 0x00011954:    // ufs
    case 0x42465331:    // befs
    case 0x45584653:    // exofs
    case 0x6A656A63:    // vxfs
      return Kind::LocalDisk;
    // Through this kernel, but with times too coarse or too sluggish to
    // prove a change (FAT keeps two seconds, drivers leave stamps alone).
    case 0x4D44:        // msdos, vfat
    case 0x2011BAB0:    // exfat
    case 0x9660:        // iso9660
    case 0x15013346:    // udf
      return Kind::Removable;
    case 0x6969:        // nfs
    case 0x517B:        // smb
    case 0xFE534D42:    // smb2
    case 0xFF534D42:    // cifs
    case 0x01021997:    // 9p
    case 0x00C36400:    // ceph
    case 0x5346414F:    // afs
    case 0x6B414653:    // kafs
    case 0x73757245:    // coda
    case 0x564C:        // ncp
    case 0x7461636F:    // ocfs2
    case 0x01161970:    // gfs2
    case 0x0BD00BD0:    // lustre
    case 0x47504653:    // gpfs
    case 0x786F4256:    // vboxsf
      return Kind::Network;
    // FUSE (sshfs, FAT and NTFS drivers, vaults, bind mounts) and every type
    // not named above: as careful as the network's answer, but nothing to
    // tell a user what medium lies under it.
    case 0x65735546:    // fuse, fuseblk
    default:
      return Kind::Unknown;
  }
}

}  // namespace

TFileSystemTraits FileSystemTraitsOfType(unsigned long type) {
  TFileSystemTraits traits;
  const Kind kind = KindOfType(type);
  if (kind == Kind::LocalDisk) return traits;
  traits.statusProvesUnchanged = false;
  traits.reportsEveryChange = false;
  traits.readsMayBeStale = kind == Kind::Network || kind == Kind::Unknown;
  traits.knownShare = kind == Kind::Network;
  return traits;
}

TFileSystemTraits FileSystemTraitsOf(const std::string& path) {
  struct statfs fs;
  if (::statfs(path.c_str(), &fs) == 0) return FileSystemTraitsOfType(static_cast<unsigned long>(fs.f_type));
  const std::string folder = ExtractFilePath(path);
  if (::statfs(folder.empty() ? "." : folder.c_str(), &fs) == 0)
    return FileSystemTraitsOfType(static_cast<unsigned long>(fs.f_type));
  return FileSystemTraitsOfType(0);
}

bool StatusProvesUnchanged(const std::string& path) { return FileSystemTraitsOf(path).statusProvesUnchanged; }

bool ReadsMayBeStale(const std::string& path) { return FileSystemTraitsOf(path).readsMayBeStale; }

bool FileSystemCannot(int error) {
  return error == ENOSYS || error == EOPNOTSUPP || error == EPERM || error == EINVAL;
}

}  // namespace platform
