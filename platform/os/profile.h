#pragma once
// The private-profile functions over INI files, with the platform's rules
// (documented in profile.cpp): names compared without regard to case, the
// first of duplicate sections or keys wins, values cut to 2047 characters,
// writes reach the file at once (atomically) and create it when missing, the
// rest of the file kept byte for byte. Texts are UTF-8; a file read as
// Windows-1252 is written back as Windows-1252 while that reads back as the
// same text (EncodeTextFile in textfile.h). A write that answers false
// leaves errno telling why (EINVAL for a name refused), as the platform's
// last error did.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/sysutils.h"

namespace platform {

class TFileChangeLock;

// "Unable to write to %s": a write of an INI file refused, raised by every
// INI reader and writer over these functions. Reason is what the system gave
// for the failure (empty when it gave none), for the messages that tell the
// user why.
class EIniFileException : public Exception {
 public:
  explicit EIniFileException(const std::string& message, std::string reason = "")
      : Exception(message), reason_(std::move(reason)) {}
  const std::string& Reason() const { return reason_; }
  // The message and the reason: "Unable to write to /data/x.ini. Permission denied".
  std::string Explained() const { return reason_.empty() ? what() : std::string(what()) + ". " + reason_; }

 private:
  std::string reason_;
};

// Raises EIniFileException for file with the reason errno holds, after one
// of the writes below answered false.
[[noreturn]] void RaiseProfileWriteFailure(const std::string& file);

// The value of key in section, or fallback; at most bufferSize - 1 characters.
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& fallback, const std::string& file,
                                    int bufferSize = 2048);
// Key names of a section in file order (first of duplicates only).
std::vector<std::string> GetPrivateProfileKeys(const std::string& section, const std::string& file);
// The keys of a section as "name=value" lines, in file order (first of
// duplicates only), each value as GetPrivateProfileString gives it.
std::vector<std::string> GetPrivateProfileSection(const std::string& section, const std::string& file,
                                                  int bufferSize = 2048);
// Section names in file order (first of duplicates only).
std::vector<std::string> GetPrivateProfileSectionNames(const std::string& file);
// Writes value; no value deletes the key. Returns false when the file cannot be written.
bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::optional<std::string>& value, const std::string& file);
// One write of a group: a value, or none to delete the key.
struct ProfileWrite {
  std::string section, key;
  std::optional<std::string> value;
};
// Makes the writes in order, as WritePrivateProfileString would one by one,
// and replaces the file once with the end result: a reader, another program
// or a crash part way meets the file with all of them or none. Returns false,
// writing nothing, when a name is refused or the file cannot be written.
bool WritePrivateProfileStrings(const std::vector<ProfileWrite>& writes, const std::string& file);
// The same, holding the file's lock (TFileChangeLock) across reading and
// replacing the file, and reading it as it is on disk now (a report of
// another program's change may not have come in yet): copies of the program
// writing one file at once never drop each other's groups. Where no lock can
// be had the file is written all the same, as the next call does. False,
// nothing written, also when a wait for another copy's lock was ended
// (errno EBUSY).
bool WritePrivateProfileStringsLocked(const std::vector<ProfileWrite>& writes, const std::string& file);
// The same for a writer that has taken the file's lock itself and holds it
// across the call. Where the lock could not be had, the file's bytes are
// compared with those the writes were made on once more just before the
// file is replaced, and the writes are made again on what another copy
// wrote in between.
bool WritePrivateProfileStrings(const std::vector<ProfileWrite>& writes, const std::string& file,
                                const TFileChangeLock& lock);
// Removes a section with all its lines. Returns false when the file cannot be written.
bool EraseProfileSection(const std::string& section, const std::string& file);
// Writes reach the file at once; kept for callers that flush.
void FlushPrivateProfile(const std::string& file);
// One operation's view of the files it reads (a build, a verification, a
// page, a file loaded): while one lives on this thread, the first read of a
// file looks at it on disk as a read outside does (its bytes compared where
// its status cannot prove it unchanged), and every later read of it in the
// operation is answered from that look, without a system call. So an
// operation reads each file once, and never mixes two versions of it that
// another program wrote meanwhile. Writes look at the file on disk as
// always, and the operation goes on with what they wrote; a file this
// process changes by other means (FilesChangedHere) is looked at again.
// Nested ones belong to the outermost; other threads are not in it.
class TProfileSnapshot {
 public:
  TProfileSnapshot();
  ~TProfileSnapshot();
  TProfileSnapshot(const TProfileSnapshot&) = delete;
  TProfileSnapshot& operator=(const TProfileSnapshot&) = delete;
};
// The caller has just read bytes from file (or written them there): the
// reads of the operation on this thread take them as the file's, with no
// look at the disk; later operations compare the file with them.
void TakeProfileBytes(const std::string& file, std::string bytes);
// This process has just changed files by other means than the functions
// above (the platform's file writers call it): the next read takes the
// kernel's reports of it into account at once, instead of once the thread
// that waits for reports has woken, and an operation on this thread looks at
// its files again. Costs no system call.
void FilesChangedHere();
// Waits until every change the kernel has reported so far will be seen by
// the next read: for a caller that knows another program has just written a
// file (and for tests). False when the thread that waits for reports did not
// take them up within ten seconds; they are then collected here.
bool AwaitProfileChangeReports();
// Whether reads rely on the kernel's reports of changes to the files they
// keep parsed (where it gives them) instead of looking at each file's identity
// on every read. On by default; tests turn it off to check the other way.
void UseProfileChangeReports(bool use);

}  // namespace platform
