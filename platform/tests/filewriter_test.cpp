// The one writer of files: a temporary file of its own, flushed before it
// takes the target's place and the folder flushed after, owner and group
// kept, nothing left behind when the replacement fails or is cancelled; and
// every writer of the platform going through it.
#include "platform/filewriter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "platform/stringlist.h"
#include "platform/sysutils.h"
#include "platform/textfile.h"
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
// stays the group's (the owner becomes the writer: only root may give a
// file away).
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
  EXPECT_EQ(st.st_uid, testsupport::kOtherUser);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  EXPECT_EQ(testsupport::ReadAll(path), "[S]\r\nk=member\r\n");
  EXPECT_EQ(Entries(dir), std::set<std::string>{"shared.ini"});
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
