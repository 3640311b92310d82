// The one writer of files: a temporary file of its own, flushed before it
// takes the target's place and the folder flushed after, owner and group
// kept, nothing left behind when the replacement fails or is cancelled; and
// every writer of the platform going through it.
#include "platform/os/filewriter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/os/profile.h"
#include "platform/os/stringlist.h"
#include "platform/os/sysutils.h"
#include "platform/os/textfile.h"
#include "testsupport/abandoned.h"
#include "testsupport/fusemounts.h"
#include "testsupport/permissions.h"
#include "testsupport/testenv.h"

using namespace platform;

namespace {

std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

struct stat StatOf(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st;
}

// Each writer of the platform, writing new bytes over the file at path.
struct Writer {
  const char* what;
  std::function<void(const std::string& path)> write;
  std::string written;   // what the file holds afterwards
};

std::vector<Writer> Writers(const std::string& source);

// Runs each writer over a file of old bytes in a fresh folder, made ready by
// prepare; check looks at what came of it.
void ForEachWriter(const std::function<void(const std::string& path)>& prepare,
                   const std::function<void(const Writer& w, const std::string& path)>& writeAndCheck) {
  const std::string dir = testsupport::MakeTempDir("writers");
  const std::string source = dir + "/source.ini";
  testsupport::WriteAll(source, "[S]\r\nk=copied\r\n");
  for (const Writer& w : Writers(source)) {
    SCOPED_TRACE(w.what);
    const std::string path = dir + "/K\xC3\xA4ltedaten.ini";
    testsupport::WriteAll(path, "[S]\r\nk=old\r\n");
    prepare(path);
    writeAndCheck(w, path);
  }
}

std::vector<Writer> Writers(const std::string& source) {
  return {
      {"WriteFileBytes", [](const std::string& path) { WriteFileBytes(path, "[S]\r\nk=new\r\n"); }, "[S]\r\nk=new\r\n"},
      {"a profile write",
       [](const std::string& path) { ASSERT_TRUE(WritePrivateProfileString("S", "k", std::string("new"), path)); },
       "[S]\r\nk=new\r\n"},
      {"a string list saved",
       [](const std::string& path) {
         TStringList lines;
         lines.Add("[S]");
         lines.Add("k=list");
         lines.SaveToFile(path);
       },
       "[S]\r\nk=list\r\n"},
      {"CopyFile", [source](const std::string& path) { ASSERT_TRUE(CopyFile(source, path, false)); },
       "[S]\r\nk=copied\r\n"},
  };
}

// What the flushes saw, in order: a folder or a file, and what the target
// held at that moment.
struct Flush {
  bool folder;
  std::string target;
  bool operator==(const Flush&) const = default;
};
std::vector<Flush> flushes;
std::string flushedTarget;
int failFlushWith = 0;

int RecordingFlush(int fd) {
  struct stat st;
  ::fstat(fd, &st);
  flushes.push_back({S_ISDIR(st.st_mode), FileExists(flushedTarget) ? testsupport::ReadAll(flushedTarget) : "<none>"});
  if (failFlushWith != 0 && !S_ISDIR(st.st_mode)) {
    errno = failFlushWith;
    return -1;
  }
  return 0;
}

class FlushRecorder {
 public:
  explicit FlushRecorder(const std::string& target, int failWith = 0) : previous_(SetFileSyncCall(RecordingFlush)) {
    flushes.clear();
    flushedTarget = target;
    failFlushWith = failWith;
  }
  ~FlushRecorder() {
    SetFileSyncCall(previous_);
    failFlushWith = 0;
  }

 private:
  TFileSyncCall previous_;
};

// A power cut leaves the file the disk holds: the new bytes are flushed
// while the name still holds the old file, and the folder once the name
// holds the new one. Every writer of the platform goes this way.
TEST(FileWriter, TheBytesReachTheDiskBeforeTheNameAndTheFolderAfterIt) {
  ForEachWriter([](const std::string&) {}, [](const Writer& w, const std::string& path) {
    {
      FlushRecorder recorder(path);
      w.write(path);
    }
    EXPECT_EQ(flushes, (std::vector<Flush>{{false, "[S]\r\nk=old\r\n"}, {true, w.written}}));
    EXPECT_EQ(testsupport::ReadAll(path), w.written);
  });
}

// A replacement that does not happen leaves the old file as it was and no
// temporary file: a writer let go without Commit, or cancelled; a target
// that became read-only or a folder meanwhile; bytes that cannot be
// flushed. The failures name the path as given and the system's reason.
TEST(FileWriter, AReplacementThatFailsOrIsCancelledLeavesTheOldFileAndNothingElse) {
  struct Case {
    const char* what;
    int failFlushWith;
    std::function<void(TFileWriter& writer, const std::string& path)> finish;
    std::string failure;   // the message's reason; empty: no error
  };
  const Case cases[] = {
      {"let go without Commit", 0, [](TFileWriter&, const std::string&) {}, ""},
      {"cancelled", 0, [](TFileWriter& w, const std::string&) { w.Cancel(); }, ""},
      {"made read-only meanwhile", 0,
       [](TFileWriter& w, const std::string& path) {
         ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
         w.Commit();
       },
       "Permission denied"},
      {"a folder put in its place meanwhile", 0,
       [](TFileWriter& w, const std::string& path) {
         std::filesystem::rename(path, path + ".moved");
         ASSERT_TRUE(ForceDirectories(path));
         w.Commit();
       },
       "Is a directory"},
      {"the bytes cannot be flushed", EIO, [](TFileWriter& w, const std::string&) { w.Commit(); },
       "Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = testsupport::MakeTempDir("cancel");
    const std::string path = dir + "/data.cmp";
    testsupport::WriteAll(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const std::set<std::string> before = Entries(dir);
    std::string failure;
    {
      FlushRecorder recorder(path, c.failFlushWith);
      try {
        TFileWriter writer(path);
        EXPECT_TRUE(FileExists(writer.TemporaryPath()));
        writer.WriteBytes("new bytes");
        c.finish(writer, path);
      } catch (const EFCreateError& e) {
        failure = e.what();
      }
    }
    EXPECT_EQ(failure, c.failure.empty() ? "" : "Cannot create file \"" + path + "\". " + c.failure);
    if (DirectoryExists(path)) {
      ::rmdir(path.c_str());
      std::filesystem::rename(path + ".moved", path);
    }
    EXPECT_EQ(Entries(dir), before);
    EXPECT_EQ(testsupport::ReadAll(path), "old");
  }
}

// Two writers of one file at the same moment (two copies of the program
// building the same catalog) each have a temporary file of their own,
// created new: neither writes into the other's, and the file is always one
// of them whole.
TEST(FileWriter, EachWriterHasATemporaryFileOfItsOwn) {
  const std::string dir = testsupport::MakeTempDir("own");
  const std::string path = dir + "/acme.cmp";
  testsupport::WriteAll(path, "old");
  TFileWriter first(path), second(path);
  EXPECT_NE(first.TemporaryPath(), second.TemporaryPath());
  for (const TFileWriter* w : {&first, &second}) {
    EXPECT_EQ(ExtractFilePath(w->TemporaryPath()), ExtractFilePath(path));
    // Never a name a search for catalogs or source files lists.
    EXPECT_FALSE(MatchesMask(ExtractFileName(w->TemporaryPath()), "*.cmp"));
    EXPECT_FALSE(MatchesMask(ExtractFileName(w->TemporaryPath()), "*.ini"));
    const struct stat st = StatOf(w->TemporaryPath());
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
  }
  first.WriteBytes(std::string(10000, 'a'));
  second.WriteBytes(std::string(20000, 'b'));
  first.WriteBytes(std::string(10000, 'a'));
  second.Commit();
  EXPECT_EQ(testsupport::ReadAll(path), std::string(20000, 'b'));
  first.Commit();
  EXPECT_EQ(testsupport::ReadAll(path), std::string(20000, 'a'));
  EXPECT_EQ(Entries(dir), std::set<std::string>{"acme.cmp"});
}

// Another user's file in a folder the user shares with him: the
// replacement keeps its owner and group where the system allows it, and its
// mode. Root (the test runs as root) may give both.
TEST(FileWriter, TheOwnerTheGroupAndTheModeAreKept) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  const auto giveAway = [](const std::string& path) {
    ASSERT_EQ(::chown(path.c_str(), testsupport::kOtherUser, 4242), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
  };
  ForEachWriter(giveAway, [](const Writer& w, const std::string& path) {
    w.write(path);
    const struct stat st = StatOf(path);
    EXPECT_EQ(st.st_uid, testsupport::kOtherUser);
    EXPECT_EQ(st.st_gid, 4242u);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(testsupport::ReadAll(path), w.written);
  });
}

// As an ordinary user in the file's group, in a group folder: the file
// stays the owner's and the group's. Only root may give a file away, so it
// is written in place.
TEST(FileWriter, AMemberOfTheFilesGroupKeepsTheGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "the test needs root to become a member of a group";
  constexpr gid_t kGroup = 4243;
  const std::string dir = testsupport::MakeTempDir("group folder");
  testsupport::OpenTheWay way(dir + "/x");
  ASSERT_EQ(::chown(dir.c_str(), 0, kGroup), 0);
  ASSERT_EQ(::chmod(dir.c_str(), 0775), 0);
  const std::string path = dir + "/shared.ini";
  testsupport::WriteAll(path, "[S]\r\nk=root\r\n");
  ASSERT_EQ(::chown(path.c_str(), 0, kGroup), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const gid_t groups[] = {kGroup};
    int code = 2;
    if (::setgroups(1, groups) == 0 && ::setresgid(testsupport::kOtherUser, testsupport::kOtherUser,
                                                   testsupport::kOtherUser) == 0 &&
        ::setresuid(testsupport::kOtherUser, testsupport::kOtherUser, testsupport::kOtherUser) == 0) {
      try {
        WriteFileBytes(path, "[S]\r\nk=member\r\n");
        code = 0;
      } catch (...) {
        code = 1;
      }
    }
    ::_exit(code);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const struct stat st = StatOf(path);
  EXPECT_EQ(st.st_gid, kGroup);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  EXPECT_EQ(testsupport::ReadAll(path), "[S]\r\nk=member\r\n");
  EXPECT_EQ(Entries(dir), std::set<std::string>{"shared.ini"});
}

// What a write raised: the failure it tells, or nothing.
std::string Raised(const std::function<void()>& write) {
  try {
    write();
  } catch (const EFCreateError& e) {
    return e.what();
  }
  return std::string();
}

// Answers of file systems no machine here gives on demand, put in the
// writer's calls: one call fails with an error while the others work.
struct Injected {
  enum Call { Write, FileSync, FolderSync, Mode, Owner, Times, Attribute } call;
  int error;
};
Injected injected{Injected::Write, 0};

bool Injects(Injected::Call call) {
  if (injected.error == 0 || injected.call != call) return false;
  errno = injected.error;
  return true;
}

class InjectedCalls {
 public:
  explicit InjectedCalls(Injected failure) {
    injected = failure;
    previous_ = SetFileCalls(TFileCalls{
        [](int fd, const void* bytes, size_t count) -> ssize_t {
          // A write that fails part way: some bytes land first.
          if (Injects(Injected::Write)) return count > 3 && ::write(fd, bytes, 3) == 3 ? 3 : -1;
          return ::write(fd, bytes, count);
        },
        [](int fd) {
          struct stat st;
          const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
          return Injects(folder ? Injected::FolderSync : Injected::FileSync) ? -1 : ::fsync(fd);
        },
        [](int fd, mode_t mode) { return Injects(Injected::Mode) ? -1 : ::fchmod(fd, mode); },
        [](int fd, uid_t owner, gid_t group) { return Injects(Injected::Owner) ? -1 : ::fchown(fd, owner, group); },
        [](int fd, const timespec times[2]) { return Injects(Injected::Times) ? -1 : ::futimens(fd, times); },
        [](int fd, const char* name, const void* value, size_t size) {
          return Injects(Injected::Attribute) ? -1 : ::fsetxattr(fd, name, value, size, 0);
        },
    });
  }
  ~InjectedCalls() {
    SetFileCalls(previous_);
    injected = {Injected::Write, 0};
  }

 private:
  TFileCalls previous_;
};

// What a file system cannot keep (no modes or owners on a FAT driver, a
// fixed mode on an SMB mount, no flush of a folder) is skipped and the write
// succeeds, never readable by more users than before; a real failure of the
// bytes (a full disk, an I/O error, a read-only medium) still cancels it and
// tells why. Every writer of the platform, and a write in place as well.
TEST(FileWriter, WhatTheFileSystemCannotKeepIsSkippedARealFailureIsTold) {
  struct Case {
    Injected failure;
    std::string reason;   // empty: the write succeeds
  };
  const Case cases[] = {
      {{Injected::Mode, EOPNOTSUPP}, ""},
      {{Injected::Mode, ENOSYS}, ""},
      {{Injected::Mode, EPERM}, ""},
      {{Injected::Mode, EINVAL}, ""},
      {{Injected::Owner, ENOSYS}, ""},
      {{Injected::Owner, EPERM}, ""},
      {{Injected::Times, ENOSYS}, ""},
      {{Injected::FolderSync, EINVAL}, ""},
      {{Injected::FolderSync, ENOSYS}, ""},
      {{Injected::FileSync, EINVAL}, ""},
      {{Injected::Write, ENOSPC}, "No space left on device"},
      {{Injected::Write, EIO}, "Input/output error"},
      {{Injected::Write, EFBIG}, "File too large"},
      {{Injected::FileSync, EIO}, "Input/output error"},
      {{Injected::FileSync, ENOSPC}, "No space left on device"},
      {{Injected::Mode, EROFS}, "Read-only file system"},
  };
  const std::string dir = testsupport::MakeTempDir("cannot keep");
  const std::string source = dir + "/source.ini";
  testsupport::WriteAll(source, "[S]\r\nk=copied\r\n");
  // Each writer of the platform, answering with the failure it tells (those
  // that answer with a flag leave the reason in errno).
  struct Attempt {
    const char* what;
    std::function<std::string(const std::string& path)> write;
    std::string written;
  };
  const Attempt attempts[] = {
      {"WriteFileBytes", [&](const std::string& path) { return Raised([&] { WriteFileBytes(path, "[S]\r\nk=new\r\n"); }); },
       "[S]\r\nk=new\r\n"},
      {"a string list saved",
       [&](const std::string& path) {
         TStringList lines;
         lines.Add("[S]");
         lines.Add("k=list");
         return Raised([&] { lines.SaveToFile(path); });
       },
       "[S]\r\nk=list\r\n"},
      {"a profile write",
       [](const std::string& path) {
         return WritePrivateProfileString("S", "k", std::string("new"), path) ? std::string()
                                                                              : SystemErrorMessage(errno);
       },
       "[S]\r\nk=new\r\n"},
      {"CopyFile",
       [&](const std::string& path) { return CopyFile(source, path, false) ? std::string() : SystemErrorMessage(errno); },
       "[S]\r\nk=copied\r\n"},
  };
  for (const Case& c : cases) {
    for (const Attempt& a : attempts) {
      SCOPED_TRACE(::testing::Message() << a.what << ": call " << c.failure.call << " fails with "
                                        << SystemErrorMessage(c.failure.error));
      const std::string path = dir + "/K\xC3\xA4ltedaten.ini";
      testsupport::WriteAll(path, "[S]\r\nk=old\r\n");
      ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
      const std::set<std::string> before = Entries(dir);
      std::string failure;
      {
        InjectedCalls calls(c.failure);
        failure = a.write(path);
      }
      EXPECT_EQ(Entries(dir), before);
      const mode_t mode = StatOf(path).st_mode & 07777;
      EXPECT_EQ(mode & ~0640u, 0u) << std::oct << mode;
      if (c.reason.empty()) {
        EXPECT_EQ(failure, "");
        EXPECT_EQ(testsupport::ReadAll(path), a.written);
        // The mode is kept where the file system keeps one.
        if (c.failure.call != Injected::Mode) {
          EXPECT_EQ(mode, 0640u);
        }
      } else {
        EXPECT_NE(failure.find(c.reason), std::string::npos) << failure;
        EXPECT_EQ(testsupport::ReadAll(path), "[S]\r\nk=old\r\n");
      }
    }
  }
}

// While it is written the new file is no wider than the file it replaces:
// a file closed to the group and the others is never open to them, also
// for a moment.
TEST(FileWriter, TheTemporaryFileIsNoWiderThanTheFileItReplaces) {
  const std::string dir = testsupport::MakeTempDir("narrow");
  for (const mode_t mode : {0644u, 0640u, 0600u, 0200u, 0666u}) {
    SCOPED_TRACE(mode);
    const std::string path = dir + "/data.ini";
    testsupport::WriteAll(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    TFileWriter writer(path);
    const mode_t temporary = StatOf(writer.TemporaryPath()).st_mode & 07777;
    EXPECT_EQ(temporary & ~(mode & 0600), 0u) << std::oct << temporary;
    writer.WriteBytes("new");
    writer.Commit();
    EXPECT_EQ(StatOf(path).st_mode & 07777, mode);
  }
}

// A copy made new is readable by no more users than its source (a backup of
// a catalog closed to others); a copy over an existing file keeps that
// file's mode, as every replacement does.
TEST(FileWriter, ACopyIsNoWiderThanItsSource) {
  const std::string dir = testsupport::MakeTempDir("copy mode");
  testsupport::WriteAll(dir + "/catalog.cmp", "catalog");
  for (const mode_t mode : {0640u, 0600u, 0644u, 0444u}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(::chmod((dir + "/catalog.cmp").c_str(), mode), 0);
    DeleteFile(dir + "/catalog._mp");
    ASSERT_TRUE(CopyFile(dir + "/catalog.cmp", dir + "/catalog._mp", false));
    const mode_t copied = StatOf(dir + "/catalog._mp").st_mode & 07777;
    EXPECT_EQ(copied & ~mode, 0u) << std::oct << copied;
    EXPECT_EQ(testsupport::ReadAll(dir + "/catalog._mp"), "catalog");
  }
  testsupport::WriteAll(dir + "/kept._mp", "older");
  ASSERT_EQ(::chmod((dir + "/kept._mp").c_str(), 0664), 0);
  ASSERT_TRUE(CopyFile(dir + "/catalog.cmp", dir + "/kept._mp", false));
  EXPECT_EQ(StatOf(dir + "/kept._mp").st_mode & 07777, 0664u);
}

// A shared folder whose owner lets others edit its files but not add any:
// the file is written in place, after the same checks (a file the user may
// not write stays refused), by every writer; a new file there is refused
// with a message that says that the folder is not writable. A write that
// fails part way in place, whose old bytes cannot be put back either, says
// that the file is damaged and where its old bytes are kept whole (the
// user's state folder, since the file's own takes no safety copy).
TEST(FileWriter, AWritableFileInAFolderTheUserCannotWriteIsWrittenInPlace) {
  const std::string dir = testsupport::MakeTempDir("closed folder");
  const std::string path = dir + "/shared.ini", readOnly = dir + "/read-only.ini";
  testsupport::WriteAll(path, "[S]\r\nk=old value\r\n");
  testsupport::WriteAll(readOnly, "[S]\r\nk=old\r\n");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
  const ino_t inode = StatOf(path).st_ino;
  testsupport::ModeFor restore{dir, 0755};
  ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
  const std::set<std::string> entries = Entries(dir);
  {
    testsupport::PermissionsBind bind;
    ASSERT_TRUE(bind.Binding());
    WriteFileBytes(path, "[S]\r\nk=new\r\n");
    EXPECT_EQ(testsupport::ReadAll(path), "[S]\r\nk=new\r\n");
    ASSERT_TRUE(WritePrivateProfileString("S", "k", std::string("profile"), path));
    EXPECT_EQ(testsupport::ReadAll(path), "[S]\r\nk=profile\r\n");
    EXPECT_EQ(StatOf(path).st_ino, inode);
    EXPECT_EQ(StatOf(path).st_mode & 07777, 0640u);

    const auto failure = Raised;
    const std::string folder = ExcludeTrailingPathDelimiter(dir);
    EXPECT_EQ(failure([&] { WriteFileBytes(readOnly, "new"); }),
              "Cannot create file \"" + readOnly + "\". Permission denied");
    EXPECT_EQ(failure([&] { WriteFileBytes(dir + "/new.ini", "new"); }), "Cannot create file \"" + dir +
                                                                           "/new.ini\". The folder \"" + folder +
                                                                           "\" is not writable: Permission denied");
    // Cancelled in place: nothing reaches the file.
    {
      TFileWriter writer(path);
      EXPECT_EQ(writer.TemporaryPath(), "");
      writer.WriteBytes("never");
    }
    EXPECT_EQ(testsupport::ReadAll(path), "[S]\r\nk=profile\r\n");
    // Streamed in place: a header written over after the body, as a stream writer may.
    {
      TFileWriter writer(path);
      writer.WriteBytes("[X]\r\nk=streamed\r\n");
      ASSERT_EQ(writer.Seek(1, TSeekOrigin::soBeginning), 1);
      writer.WriteBytes("S");
      writer.Commit();
      EXPECT_TRUE(writer.WroteInPlace());
    }
    EXPECT_EQ(testsupport::ReadAll(path), "[S]\r\nk=streamed\r\n");
    // A copy too (a catalog's backup kept in such a folder).
    testsupport::WriteAll(dir + "/../source of closed.ini", "[S]\r\nk=copied\r\n");
    ASSERT_TRUE(CopyFile(dir + "/../source of closed.ini", path, false)) << SystemErrorMessage(errno);
    EXPECT_EQ(testsupport::ReadAll(path), "[S]\r\nk=copied\r\n");

    InjectedCalls calls({Injected::Write, ENOSPC});
    std::string told;
    try {
      WriteFileBytes(path, "[T]\r\nk=cut\r\n");
    } catch (const EFileDamaged& e) {
      told = e.what();
      EXPECT_EQ(errno, ENOSPC);
      EXPECT_EQ(told, "Cannot write file \"" + path + "\" in place. No space left on device. The file is damaged: it "
                      "may be cut short or hold part of the new bytes. Its old bytes are kept whole in \"" +
                          e.IntactCopy() + "\".");
      EXPECT_EQ(LastWriteFailure(path), told);
      EXPECT_EQ(LastWriteFailure(readOnly), "");
      EXPECT_EQ(ExtractFilePath(e.IntactCopy()).rfind(testsupport::TestHome(), 0), 0u) << e.IntactCopy();
      EXPECT_EQ(testsupport::ReadAll(e.IntactCopy()), "[S]\r\nk=copied\r\n");
      EXPECT_EQ(StatOf(e.IntactCopy()).st_mode & 07777, 0600u);
      ::unlink(e.IntactCopy().c_str());
    }
    EXPECT_NE(told, "");
    EXPECT_NE(testsupport::ReadAll(path), "[T]\r\nk=cut\r\n");
  }
  EXPECT_EQ(Entries(dir), entries);
  EXPECT_EQ(testsupport::ReadAll(readOnly), "[S]\r\nk=old\r\n");
}

// Temporary files a write cut short left behind go once the cleanup can
// prove them the writer's own and abandoned: hidden, named with the
// writer's mark and twelve random letters, plain files of this user under
// one name, never executable, unchanged for long. A write under way in
// another copy keeps its file; a user's own files named like an earlier
// writer's temporaries ("report.~draft1", "Data.ini.~backup"), safety
// copies and everything else are never touched.
TEST(FileWriter, AbandonedTemporaryFilesAreRemovedAndNothingElse) {
  const std::string dir = testsupport::MakeTempDir("leftovers");
  {
    TFileWriter writer(dir + "/K\xC3\xA4lte.ini");
    EXPECT_TRUE(IsWriterTemporaryName(ExtractFileName(writer.TemporaryPath())));
  }
  struct Entry {
    std::string name;
    bool old;
    bool removed;
  };
  const Entry entries[] = {
      {".x.ini.~dravlen-AbC123dEf456", true, true},
      {".K\xC3\xA4lte R22.ini.~dravlen-zZ09aBzZ09aB", true, true},
      {".acme.cmp.~dravlen-QWERTYQWERTY", true, true},
      {".x.ini.~dravlen-AbC124dEf456", false, false},   // a write under way
      {"x.ini.~dravlen-AbC123dEf456", true, false},
      {".x.ini.~dravlen-AbC123dEf45", true, false},
      {".x.ini.~dravlen-AbC123dEf4567", true, false},
      {".x.ini.~dravlen-AbC-23dEf456", true, false},
      {".x.ini.~dravlen-safety-AbC123dEf456", true, false},
      {".~dravlen-AbC123dEf456", true, false},
      {"report.~draft1", true, false},
      {"Data.ini.~backup", true, false},
      {"x.ini.~AbC123", true, false},
      {"x.ini", true, false},
  };
  for (const Entry& e : entries)
    if (e.old) testsupport::WriteAll(dir + "/" + e.name, "bytes");
  // Not what the writer makes: a folder, a link, another user's file, an
  // executable one, one with a second name.
  ASSERT_TRUE(ForceDirectories(dir + "/.folder.ini.~dravlen-AbC123dEf456"));
  ASSERT_EQ(::symlink("x.ini", (dir + "/.link.ini.~dravlen-AbC123dEf456").c_str()), 0);
  testsupport::WriteAll(dir + "/.others.ini.~dravlen-AbC123dEf456", "theirs");
  ASSERT_EQ(::chown((dir + "/.others.ini.~dravlen-AbC123dEf456").c_str(), testsupport::kOtherUser, 0), 0);
  testsupport::WriteAll(dir + "/.run.ini.~dravlen-AbC123dEf456", "#!/bin/sh\n");
  ASSERT_EQ(::chmod((dir + "/.run.ini.~dravlen-AbC123dEf456").c_str(), 0700), 0);
  testsupport::WriteAll(dir + "/.two.ini.~dravlen-AbC123dEf456", "linked");
  ASSERT_EQ(::link((dir + "/.two.ini.~dravlen-AbC123dEf456").c_str(), (dir + "/second name").c_str()), 0);
  testsupport::AbandonedUntilNow aged;
  for (const Entry& e : entries)
    if (!e.old) testsupport::WriteAll(dir + "/" + e.name, "bytes");
  const std::set<std::string> before = Entries(dir);

  EXPECT_EQ(RemoveAbandonedTemporaries(dir), 3);
  std::set<std::string> expected = before;
  for (const Entry& e : entries)
    if (e.removed) expected.erase(e.name);
  EXPECT_EQ(Entries(dir), expected);
  EXPECT_EQ(testsupport::ReadAll(dir + "/report.~draft1"), "bytes");
  EXPECT_EQ(StatOf(dir + "/.link.ini.~dravlen-AbC123dEf456").st_mode & S_IFMT, static_cast<mode_t>(S_IFLNK));
  EXPECT_EQ(RemoveAbandonedTemporaries(dir + "/no such folder"), 0);
}

// A temporary file whose time of last change is set back (a copy keeps its
// source's, given at Commit before the rename) is still a write under way:
// a cleanup meanwhile (another copy taking up the folder, a settings write)
// keeps it, and the replacement goes through.
TEST(FileWriter, ATemporaryWithItsTimeSetBackIsKeptByACleanupDuringCommit) {
  static std::string dir;
  dir = testsupport::MakeTempDir("time set back");
  const std::string path = dir + "/a.cmp";
  testsupport::WriteAll(path, "old");
  static int cleanups = 0, removed = 0;
  cleanups = removed = 0;
  TFileCalls calls = SystemFileCalls();
  calls.setTimes = [](int fd, const timespec times[2]) {
    const int result = ::futimens(fd, times);
    ++cleanups;
    removed += RemoveAbandonedTemporaries(dir);
    return result;
  };
  const TFileCalls previous = SetFileCalls(calls);
  {
    TFileWriter writer(path);
    writer.WriteBytes("new");
    writer.SetModificationTime({::time(nullptr) - 3600, 0});
    EXPECT_NO_THROW(writer.Commit());
  }
  SetFileCalls(previous);
  EXPECT_EQ(cleanups, 1);
  EXPECT_EQ(removed, 0);
  EXPECT_EQ(testsupport::ReadAll(path), "new");
  EXPECT_EQ(Entries(dir), std::set<std::string>{"a.cmp"});
  // Left so, it goes once it is abandoned.
  testsupport::WriteAll(dir + "/.a.cmp.~dravlen-AbC123dEf456", "cut short");
  const timespec hourAgo[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir + "/.a.cmp.~dravlen-AbC123dEf456").c_str(), hourAgo, 0), 0);
  EXPECT_EQ(RemoveAbandonedTemporaries(dir), 0);
  testsupport::AbandonedUntilNow aged;
  EXPECT_EQ(RemoveAbandonedTemporaries(dir), 1);
  EXPECT_EQ(Entries(dir), std::set<std::string>{"a.cmp"});
}

// A copy keeps its source's time of last change, as the platform's did.
TEST(FileWriter, ACopyKeepsTheSourcesTimeOfLastChange) {
  const std::string dir = testsupport::MakeTempDir("copy");
  testsupport::WriteAll(dir + "/a.cmp", "catalog");
  const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir + "/a.cmp").c_str(), times, 0), 0);
  ASSERT_TRUE(CopyFile(dir + "/a.cmp", dir + "/b.cmp", false));
  EXPECT_EQ(StatOf(dir + "/b.cmp").st_mtim.tv_sec, 1000000000);
  EXPECT_EQ(StatOf(dir + "/b.cmp").st_mtim.tv_nsec, 123456789);
  EXPECT_EQ(testsupport::ReadAll(dir + "/b.cmp"), "catalog");
}

}  // namespace

namespace {

// What a file is, beyond its bytes: what a team relies on.
struct FileIs {
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;
  nlink_t links = 0;
  std::string accessList;                  // system.posix_acl_access, as stored
  std::map<std::string, std::string> attributes;   // user.*
  bool operator==(const FileIs&) const = default;
};

std::ostream& operator<<(std::ostream& out, const FileIs& is) {
  out << "owner " << is.owner << " group " << is.group << " mode " << std::oct << is.mode << std::dec << " links "
      << is.links << " list " << is.accessList.size() << " bytes, attributes";
  for (const auto& [name, value] : is.attributes) out << " " << name << "=" << value;
  return out;
}

FileIs Look(const std::string& path) {
  FileIs is;
  const struct stat st = StatOf(path);
  is.owner = st.st_uid;
  is.group = st.st_gid;
  is.mode = st.st_mode & 07777;
  is.links = st.st_nlink;
  char value[4096];
  ssize_t n = ::getxattr(path.c_str(), "system.posix_acl_access", value, sizeof value);
  if (n > 0) is.accessList.assign(value, static_cast<size_t>(n));
  char names[4096];
  n = ::listxattr(path.c_str(), names, sizeof names);
  for (ssize_t at = 0; at < n;) {
    const std::string name = names + at;
    at += static_cast<ssize_t>(name.size()) + 1;
    if (name.rfind("user.", 0) != 0) continue;
    const ssize_t size = ::getxattr(path.c_str(), name.c_str(), value, sizeof value);
    is.attributes[name] = size >= 0 ? std::string(value, static_cast<size_t>(size)) : "?";
  }
  return is;
}

bool Tool(const std::string& command) { return testsupport::RunTool(command); }

// A tmpfs of its own, mounted for one test (root only).
class TmpfsMount {
 public:
  explicit TmpfsMount(const std::string& dir) : path_(dir + "/tmpfs") {
    ForceDirectories(path_);
    mounted_ = ::geteuid() == 0 && Tool("mount -t tmpfs -o size=8m,mode=0755 tmpfs " + testsupport::ShellQuoted(path_));
  }
  ~TmpfsMount() {
    if (mounted_) Tool("umount " + testsupport::ShellQuoted(path_));
  }
  bool Mounted() const { return mounted_; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

using testsupport::kTeamGroup;
using testsupport::kTeamUserA;
using testsupport::kTeamUserB;

// A team folder of the given mode (root's, the team's group) under base.
std::string TeamFolder(const std::string& base, const std::string& name, mode_t mode) {
  const std::string folder = base + "/" + name;
  EXPECT_TRUE(ForceDirectories(folder));
  EXPECT_EQ(::chown(folder.c_str(), 0, kTeamGroup), 0);
  EXPECT_EQ(::chmod(folder.c_str(), mode), 0);
  return folder;
}

// A file of user in the team's group, of the given mode, holding bytes.
void TeamFile(const std::string& path, uid_t user, mode_t mode, const std::string& bytes) {
  testsupport::WriteAll(path, bytes);
  ASSERT_EQ(::chown(path.c_str(), user, kTeamGroup), 0);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

bool Saves(uid_t user, const std::string& folder, const std::string& path, const std::string& bytes) {
  return testsupport::RunAsTeamMember(user, folder, [&] {
           WriteFileBytes(path, bytes);
           return true;
         }) == testsupport::OtherUserRun::Passed;
}

}  // namespace

// A team keeps its data in shared folders: two ordinary users of one group,
// setgid and sticky folders, access lists giving a colleague write access,
// files linked into a second folder, user attributes of file managers. Each
// save keeps what the file was (owner, group, mode, access list,
// attributes, links) and gives it the new bytes, on a local disk and on a
// tmpfs; where a rename cannot keep it, the file is written in place.
TEST(TeamFolders, EverySaveKeepsWhatTheFileIs) {
  if (::geteuid() != 0) GTEST_SKIP() << "two users of one group need root to start them";
  if (!testsupport::HaveTool("setfacl") || !testsupport::HaveTool("setfattr"))
    GTEST_SKIP() << "setfacl and setfattr are not installed (scripts/install-deps.sh installs them)";
  const std::string dir = testsupport::MakeTempDir("team");
  testsupport::OpenTheWay way(dir + "/x");
  TmpfsMount tmpfs(dir);
  struct Base {
    const char* what;
    std::string path;
  };
  std::vector<Base> bases{{"local disk", dir + "/local"}};
  if (tmpfs.Mounted()) bases.push_back({"tmpfs", tmpfs.Path()});
  ASSERT_TRUE(ForceDirectories(dir + "/local"));
  struct Row {
    const char* what;
    mode_t folderMode;
    uid_t owner, saver;
    mode_t fileMode;
    std::string prepare;   // a command on the file ("%" its path), empty: none
    bool inPlace;          // the same file afterwards (its inode)
  };
  const Row rows[] = {
      {"sticky team folder: B saves A's file", 03775, kTeamUserA, kTeamUserB, 0664, "", true},
      {"setgid team folder: B saves A's file", 02775, kTeamUserA, kTeamUserB, 0664, "", true},
      {"setgid team folder: A saves B's file", 02775, kTeamUserB, kTeamUserA, 0664, "", true},
      {"A's file open to B by its access list: A saves", 02775, kTeamUserA, kTeamUserA, 0640,
       "setfacl -m u:" + std::to_string(kTeamUserB) + ":rw %", false},
      {"A's file open to B by its access list: B saves", 02775, kTeamUserA, kTeamUserB, 0640,
       "setfacl -m u:" + std::to_string(kTeamUserB) + ":rw %", true},
      {"user attributes of a file manager: A saves", 02775, kTeamUserA, kTeamUserA, 0644,
       "setfattr -n user.comment -v 'R22 ratings' % && setfattr -n user.xdg.tags -v checked %", false},
      {"A's own file in a sticky folder: A saves", 03775, kTeamUserA, kTeamUserA, 0664, "", false},
  };
  for (const Base& base : bases) {
    int round = 0;
    for (const Row& row : rows) {
      SCOPED_TRACE(::testing::Message() << base.what << ": " << row.what);
      const std::string folder = TeamFolder(base.path, "team " + std::to_string(++round), row.folderMode);
      const std::string path = folder + "/Northfield NHR R22.ini";
      TeamFile(path, row.owner, row.fileMode, "[S]\r\nk=old\r\n");
      if (!row.prepare.empty()) {
        std::string command = row.prepare;
        for (size_t at; (at = command.find('%')) != std::string::npos;)
          command.replace(at, 1, testsupport::ShellQuoted(path));
        ASSERT_TRUE(Tool(command)) << command;
      }
      const FileIs before = Look(path);
      const ino_t inode = StatOf(path).st_ino;
      const std::set<std::string> entries = Entries(folder);
      ASSERT_TRUE(Saves(row.saver, folder, path, "[S]\r\nk=new\r\n"));
      EXPECT_EQ(testsupport::ReadAll(path), "[S]\r\nk=new\r\n");
      EXPECT_EQ(Look(path), before);
      EXPECT_EQ(StatOf(path).st_ino == inode, row.inPlace);
      EXPECT_EQ(Entries(folder), entries);
    }
  }
}

// A file linked into a second folder stays one file under both names: the
// other name sees the new bytes.
TEST(TeamFolders, AFileLinkedIntoASecondFolderStaysOneFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "two users of one group need root to start them";
  const std::string dir = testsupport::MakeTempDir("linked");
  testsupport::OpenTheWay way(dir + "/x");
  const std::string team = TeamFolder(dir, "team", 02775), mine = TeamFolder(dir, "mine", 02775);
  TeamFile(team + "/R22.ini", kTeamUserA, 0664, "[S]\r\nk=old\r\n");
  ASSERT_EQ(::link((team + "/R22.ini").c_str(), (mine + "/R22 linked.ini").c_str()), 0);
  const FileIs before = Look(team + "/R22.ini");
  ASSERT_TRUE(Saves(kTeamUserA, team, team + "/R22.ini", "[S]\r\nk=new\r\n"));
  EXPECT_EQ(testsupport::ReadAll(mine + "/R22 linked.ini"), "[S]\r\nk=new\r\n");
  EXPECT_EQ(StatOf(team + "/R22.ini").st_ino, StatOf(mine + "/R22 linked.ini").st_ino);
  EXPECT_EQ(Look(team + "/R22.ini"), before);
  EXPECT_EQ(Entries(team), std::set<std::string>{"R22.ini"});
}

// A file new to a folder gets what the folder gives a new file, as a plain
// open(O_CREAT, 0666) there: the folder's default access list (the team may
// write it), else the umask. A copy made new is never wider than its source.
TEST(TeamFolders, ANewFileGetsWhatTheFolderGivesANewFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "two users of one group need root to start them";
  if (!testsupport::HaveTool("setfacl")) GTEST_SKIP() << "setfacl is not installed";
  const std::string dir = testsupport::MakeTempDir("new files");
  testsupport::OpenTheWay way(dir + "/x");
  const std::string listed = TeamFolder(dir, "listed", 02775), plain = TeamFolder(dir, "plain", 02775);
  ASSERT_TRUE(Tool("setfacl -d -m g:" + std::to_string(kTeamGroup) + ":rw " + testsupport::ShellQuoted(listed)));
  for (const std::string& folder : {listed, plain}) {
    SCOPED_TRACE(folder);
    for (const mode_t mask : {022u, 002u, 077u}) {
      ASSERT_EQ(testsupport::RunAsTeamMember(kTeamUserA, folder,
                                             [&] {
                                               ::umask(mask);
                                               const int fd = ::open((folder + "/probe").c_str(),
                                                                     O_WRONLY | O_CREAT | O_EXCL, 0666);
                                               ::close(fd);
                                               WriteFileBytes(folder + "/colours.ini", "[Colors]\r\n");
                                               return fd >= 0;
                                             }),
                testsupport::OtherUserRun::Passed);
      EXPECT_EQ(Look(folder + "/colours.ini"), Look(folder + "/probe")) << std::oct << mask;
      ::unlink((folder + "/colours.ini").c_str());
      ::unlink((folder + "/probe").c_str());
    }
  }
  // The team may write what a colleague made there.
  ASSERT_TRUE(Saves(kTeamUserA, listed, listed + "/Kälte.ini", "[S]\r\nk=a\r\n"));
  ASSERT_TRUE(Saves(kTeamUserB, listed, listed + "/Kälte.ini", "[S]\r\nk=b\r\n"));
  EXPECT_EQ(StatOf(listed + "/Kälte.ini").st_uid, kTeamUserA);
}

// An access list or a user attribute the file system will not give the new
// file (a refusal, not a failure of the medium) sends the write in place,
// where the file keeps them; a failure of the medium fails the write.
TEST(FileWriter, WhatARenameCannotKeepSendsTheWriteInPlace) {
  const std::string dir = testsupport::MakeTempDir("refused");
  const std::string path = dir + "/R22.ini";
  testsupport::WriteAll(path, "[S]\r\nk=old\r\n");
  ASSERT_EQ(::setxattr(path.c_str(), "user.comment", "R22", 3, 0), 0);
  for (const int error : {EPERM, ENOSPC, E2BIG, EOPNOTSUPP}) {
    SCOPED_TRACE(SystemErrorMessage(error));
    const FileIs before = Look(path);
    const ino_t inode = StatOf(path).st_ino;
    {
      InjectedCalls calls({Injected::Attribute, error});
      WriteFileBytes(path, "[S]\r\nk=" + std::to_string(error) + "\r\n");
    }
    EXPECT_EQ(testsupport::ReadAll(path), "[S]\r\nk=" + std::to_string(error) + "\r\n");
    EXPECT_EQ(StatOf(path).st_ino, inode);
    EXPECT_EQ(Look(path), before);
    EXPECT_EQ(Entries(dir), std::set<std::string>{"R22.ini"});
  }
  {
    InjectedCalls calls({Injected::Attribute, EIO});
    EXPECT_EQ(Raised([&] { WriteFileBytes(path, "lost"); }), "Cannot create file \"" + path + "\". Input/output error");
  }
  EXPECT_EQ(testsupport::ReadAll(path), "[S]\r\nk=" + std::to_string(EOPNOTSUPP) + "\r\n");
  // Without attributes, the common case keeps its rename.
  const std::string plain = dir + "/plain.ini";
  testsupport::WriteAll(plain, "old");
  const ino_t inode = StatOf(plain).st_ino;
  WriteFileBytes(plain, "new");
  EXPECT_NE(StatOf(plain).st_ino, inode);
}

// A folder whose change cannot be flushed after the rename (an I/O error) is
// told: saved, but the change may not survive a power cut.
TEST(FileWriter, AFolderFlushThatFailsAfterTheRenameIsTold) {
  const std::string dir = testsupport::MakeTempDir("folder flush");
  const std::string path = dir + "/R22.ini";
  testsupport::WriteAll(path, "old");
  InjectedCalls calls({Injected::FolderSync, EIO});
  const std::string told =
      "\"" + path + "\" was saved, but the change of its folder may not survive a power cut: Input/output error.";
  try {
    WriteFileBytes(path, "new");
    ADD_FAILURE() << "not told";
  } catch (const EFolderNotFlushed& e) {
    EXPECT_EQ(e.what(), told);
  }
  EXPECT_EQ(testsupport::ReadAll(path), "new");
  EXPECT_EQ(LastWriteFailure(path), told);
  // A profile write passes the words on.
  try {
    if (!WritePrivateProfileString("S", "k", std::string("v"), path)) RaiseProfileWriteFailure(path);
    ADD_FAILURE() << "not told";
  } catch (const EIniFileException& e) {
    EXPECT_EQ(e.Explained(), LastWriteFailure(path));
  }
}

// A backup (the "._mp" copy of a catalog deleted) is never readable by more
// users than the file it keeps, also over an older, wider backup.
TEST(FileWriter, ABackupIsNeverWiderThanTheFileItKeeps) {
  const std::string dir = testsupport::MakeTempDir("backup");
  testsupport::WriteAll(dir + "/acme.cmp", "catalog");
  ASSERT_EQ(::chmod((dir + "/acme.cmp").c_str(), 0640), 0);
  testsupport::WriteAll(dir + "/acme._mp", "older");
  ASSERT_EQ(::chmod((dir + "/acme._mp").c_str(), 0644), 0);
  ASSERT_TRUE(BackUpFile(dir + "/acme.cmp", dir + "/acme._mp"));
  EXPECT_EQ(StatOf(dir + "/acme._mp").st_mode & 07777, 0640u);
  EXPECT_EQ(testsupport::ReadAll(dir + "/acme._mp"), "catalog");
  ::unlink((dir + "/acme._mp").c_str());
  ASSERT_TRUE(BackUpFile(dir + "/acme.cmp", dir + "/acme._mp"));
  EXPECT_EQ(StatOf(dir + "/acme._mp").st_mode & 07777 & ~0640u, 0u);
}

// A write in place cut short by a full disk (a small file system of its own,
// loop-mounted and filled): the old bytes are put back and the failure says
// so; a profile write passes those words on, never the bare reason.
TEST(FileWriter, AWriteInPlaceCutShortByAFullDiskPutsTheOldBytesBack) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
  if (!testsupport::HaveTool("mkfs.ext2")) GTEST_SKIP() << "mkfs.ext2 is not installed";
  const std::string dir = testsupport::MakeTempDir("full disk");
  const std::string image = dir + "/disk.img", mount = dir + "/disk";
  ASSERT_TRUE(ForceDirectories(mount));
  ASSERT_TRUE(Tool("truncate -s 2M " + testsupport::ShellQuoted(image)));
  ASSERT_TRUE(Tool("mkfs.ext2 -q -F -m 0 " + testsupport::ShellQuoted(image)));
  if (!Tool("mount -o loop " + testsupport::ShellQuoted(image) + " " + testsupport::ShellQuoted(mount)))
    GTEST_SKIP() << "no loop device can be had";
  struct Unmount {
    std::string path;
    ~Unmount() { Tool("umount " + testsupport::ShellQuoted(path)); }
  } unmount{mount};
  // In a folder that takes no new file (no temporary, no safety copy beside
  // it): written in place.
  const std::string path = mount + "/R22.ini";
  const std::string old = "[S]\r\n" + std::string(3000, 'o') + "\r\n";
  testsupport::WriteAll(path, old);
  testsupport::ModeFor reopen{mount, 0755};
  // The rest of the disk filled.
  {
    const int fd = ::open((mount + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::fsync(fd);
    ::close(fd);
  }
  ASSERT_EQ(::chmod(mount.c_str(), 0555), 0);
  testsupport::PermissionsBind bind;
  ASSERT_TRUE(bind.Binding());
  const FileIs before = Look(path);
  const std::set<std::string> entries = Entries(mount);
  const std::string failure = Raised([&] { WriteFileBytes(path, "[S]\r\n" + std::string(200000, 'n') + "\r\n"); });
  EXPECT_EQ(failure, "Cannot write file \"" + path +
                         "\" in place. No space left on device. Its old bytes were put back: the file is as it was.");
  EXPECT_EQ(testsupport::ReadAll(path), old);
  EXPECT_EQ(Look(path), before);
  EXPECT_EQ(Entries(mount), entries);
  EXPECT_EQ(LastWriteFailure(path), failure);
  try {
    if (!WritePrivateProfileString("S", "k", std::string(300000, 'v'), path)) RaiseProfileWriteFailure(path);
    ADD_FAILURE() << "not told";
  } catch (const EIniFileException& e) {
    EXPECT_EQ(e.Explained(), failure);
  }
  EXPECT_EQ(testsupport::ReadAll(path), old);
}
