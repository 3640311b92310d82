#include "platform/os/fileidentity.h"

#include <QByteArrayView>
#include <QCryptographicHash>

#include <algorithm>
#include <cstdint>

#include "platform/os/filesystem.h"
#include "platform/os/sysutils.h"
#include "platform/os/textfile.h"

namespace platform {

namespace {

int64_t Nanoseconds(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

std::string Digest(std::string_view bytes) {
  return QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                  QCryptographicHash::Sha256)
      .toStdString();
}

// The status of the file the path names, found as the program's readers find
// it (a name missing in this case matched without regard to case).
bool StatusOf(const std::string& path, struct stat& st) { return ::stat(ResolveFilePath(path).c_str(), &st) == 0; }

}  // namespace

TFileStat FileStatOf(const struct stat& st) {
  return TFileStat{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

bool operator==(const TFileStat& a, const TFileStat& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size && SameTime(a.modified, b.modified) &&
         SameTime(a.changed, b.changed);
}

std::optional<TFileStat> FileStatAt(const std::string& path) {
  struct stat st;
  if (!StatusOf(path, st) || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileStatOf(st);
}

bool SafelyPast(const TFileStat& stat, const timespec& seen) {
  // Times without a fraction of a second come from a file system that keeps
  // whole seconds (or two, as FAT does); otherwise the clock's tick, or a
  // coarse file-system granularity, stays well within a tenth of a second.
  const bool wholeSeconds = stat.modified.tv_nsec == 0 && stat.changed.tv_nsec == 0;
  const int64_t margin = wholeSeconds ? 2000000000 : 100000000;
  const int64_t last = std::max(Nanoseconds(stat.modified), Nanoseconds(stat.changed));
  return Nanoseconds(seen) >= last + margin;
}

TFileIdentity TFileIdentity::Read(const std::string& path, std::string& bytes) {
  // The name resolved once: on a share every look at a path is a round trip.
  const std::string file = ResolveFilePath(path);
  const TPathReading reading = file == path ? TPathReading::AsGiven : TPathReading::Resolved;
  // The bytes belong to the status seen before and after the read only when
  // both agree; a file that keeps changing meanwhile is compared by its bytes.
  for (int attempt = 0;; ++attempt) {
    struct stat before;
    const bool found = ::stat(file.c_str(), &before) == 0;
    timespec seen;
    ::clock_gettime(CLOCK_REALTIME, &seen);
    bytes = ReadFileBytes(path, reading);
    TFileIdentity id;
    id.exists_ = true;
    id.readable_ = true;
    id.digest_ = Digest(bytes);
    struct stat after;
    if (::stat(file.c_str(), &after) != 0) return id;   // gone at once: compares as changed
    id.stat_ = FileStatOf(after);
    // Asked once per read, kept for every comparison after: a file on
    // another device is another file anyway.
    id.statusProves_ = StatusProvesUnchanged(file);
    if (found && FileStatOf(before) == id.stat_) {
      id.statTells_ = id.statusProves_ && SafelyPast(id.stat_, seen);
      return id;
    }
    if (attempt == 2) return id;
  }
}

TFileIdentity TFileIdentity::Of(const std::string& path) {
  struct stat st;
  if (!StatusOf(path, st)) return {};
  try {
    std::string bytes;
    return Read(path, bytes);
  } catch (const EFOpenError&) {
    TFileIdentity id;
    id.exists_ = true;
    id.stat_ = FileStatOf(st);
    return id;
  }
}

TFileIdentity TFileIdentity::Written(const std::string& path, std::string_view bytes) {
  TFileIdentity id;
  id.exists_ = true;
  id.readable_ = true;
  id.digest_ = Digest(bytes);
  const std::string file = ResolveFilePath(path);
  struct stat st;
  // Gone at once: a file that no path names now, which compares as changed.
  if (::stat(file.c_str(), &st) != 0) return id;
  id.stat_ = FileStatOf(st);
  id.statusProves_ = StatusProvesUnchanged(file);
  return id;
}

bool TFileIdentity::Matches(const std::string& path) const { return Matches(path, nullptr); }

bool TFileIdentity::StatusSaysChanged(const std::string& path) const {
  if (statusProves_ || !readable_) return !Matches(path);
  struct stat st;
  return !StatusOf(path, st) || !(FileStatOf(st) == stat_);
}

bool TFileIdentity::Matches(const std::string& path, std::string* bytes) const {
  if (bytes) bytes->clear();
  struct stat st;
  if (!StatusOf(path, st)) return !exists_;
  if (!exists_) return false;
  const TFileStat now = FileStatOf(st);
  if (now.device != stat_.device) return false;
  if (!readable_) return now == stat_;
  if (now.size != stat_.size) return false;
  if (statTells_ && now == stat_) return true;
  // Taken before the read, as Read takes it: a change after it shows in the times.
  timespec seen;
  ::clock_gettime(CLOCK_REALTIME, &seen);
  try {
    std::string read = ReadFileBytes(path);
    if (Digest(read) != digest_) return false;
    if (bytes) *bytes = std::move(read);
  } catch (const EFOpenError&) {
    return false;
  }
  // Right after a save the change is too recent for the status to prove the
  // bytes; once the same bytes are seen safely past it, the status does, and
  // the comparisons that follow at every activation stop reading the file.
  if (statusProves_ && now == stat_ && SafelyPast(now, seen)) statTells_ = true;
  return true;
}

}  // namespace platform
