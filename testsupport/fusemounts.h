#pragma once
// File systems as users' data folders meet them, mounted for one test
// through FUSE: a FAT stick through fusefat (no modes, no owners), an exFAT
// stick through exfat-fuse (on a loop device: it wants a block device), and
// one folder seen through two bindfs mounts that cache names and attributes
// and forward no locks, as two machines see one share. Each needs root,
// /dev/fuse and its tool (scripts/install-deps.sh installs them); where one
// is missing the mount says why, for the test's GTEST_SKIP.
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "testsupport/testenv.h"

namespace testsupport {

// Runs a command line, bounded in time, its output dropped; true on success.
inline bool RunTool(const std::string& command) {
  return std::system(("timeout 60 " + command + " >/dev/null 2>&1").c_str()) == 0;
}

inline bool HaveTool(const std::string& name) {
  return RunTool("sh -c " + ShellQuoted("command -v " + ShellQuoted(name)));
}

class FuseMount {
 public:
  FuseMount() = default;
  FuseMount(const FuseMount&) = delete;
  FuseMount& operator=(const FuseMount&) = delete;
  ~FuseMount() {
    if (mounted_) {
      // A file a test still holds open keeps the mount busy for a moment.
      for (int attempt = 0; attempt < 50 && !RunTool("fusermount3 -u " + ShellQuoted(path_)); ++attempt) usleep(100000);
    }
    if (!loop_.empty()) RunTool("losetup -d " + ShellQuoted(loop_));
  }

  // The folder the file system shows, once mounted; else why not.
  bool Mounted() const { return mounted_; }
  const std::string& Path() const { return path_; }
  const std::string& Why() const { return why_; }

  // A FAT image of 32 MB made new in dir, mounted writable through fusefat.
  void MountFat(const std::string& dir) {
    if (!Usable({"mkfs.vfat", "fusefat", "fusermount3"})) return;
    const std::string image = dir + "/fat.img";
    if (!MakeImage(image, "mkfs.vfat")) return;
    Mount(dir, "fusefat -o rw+ " + ShellQuoted(image));
  }

  // An exFAT image of 32 MB made new in dir, on a loop device, mounted
  // through exfat-fuse.
  void MountExfat(const std::string& dir) {
    if (!Usable({"mkfs.exfat", "mount.exfat-fuse", "losetup", "fusermount3"})) return;
    const std::string image = dir + "/exfat.img";
    if (!MakeImage(image, "mkfs.exfat")) return;
    const std::string list = dir + "/loop";
    if (!RunTool("sh -c " + ShellQuoted("losetup -f --show " + ShellQuoted(image) + " > " + ShellQuoted(list)))) {
      why_ = "no loop device can be had for an exFAT image";
      return;
    }
    loop_ = ReadAll(list);
    while (!loop_.empty() && (loop_.back() == '\n' || loop_.back() == ' ')) loop_.pop_back();
    Mount(dir, "mount.exfat-fuse " + ShellQuoted(loop_));
  }

  // The folder source seen through bindfs at a mount point made in dir,
  // names and attributes cached for cacheSeconds, no locks forwarded.
  void MountBind(const std::string& source, const std::string& dir, int cacheSeconds) {
    if (!Usable({"bindfs", "fusermount3"})) return;
    const std::string timeout = std::to_string(cacheSeconds);
    Mount(dir, "bindfs -o attr_timeout=" + timeout + ",entry_timeout=" + timeout + ",negative_timeout=" + timeout +
                   " " + ShellQuoted(source));
  }

  // The file system's type as statfs gives it (FUSE: 0x65735546).
  unsigned long Type() const {
    struct statfs fs {};
    return ::statfs(path_.c_str(), &fs) == 0 ? static_cast<unsigned long>(fs.f_type) : 0;
  }

 private:
  bool Usable(std::initializer_list<const char*> tools) {
    if (geteuid() != 0) {
      why_ = "mounting a file system needs root";
      return false;
    }
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
      why_ = "no /dev/fuse on this machine";
      return false;
    }
    for (const char* tool : tools) {
      if (!HaveTool(tool)) {
        why_ = std::string(tool) + " is not installed (scripts/install-deps.sh installs it)";
        return false;
      }
    }
    return true;
  }

  bool MakeImage(const std::string& image, const std::string& maker) {
    if (RunTool("truncate -s 32M " + ShellQuoted(image)) && RunTool(maker + " " + ShellQuoted(image))) return true;
    why_ = maker + " could not make an image";
    return false;
  }

  void Mount(const std::string& dir, const std::string& command) {
    static int count = 0;
    path_ = dir + "/mount " + std::to_string(++count);
    std::filesystem::create_directories(path_);
    mounted_ = RunTool(command + " " + ShellQuoted(path_));
    if (!mounted_) why_ = "the mount failed: " + command;
  }

  std::string path_, why_, loop_;
  bool mounted_ = false;
};

}  // namespace testsupport
