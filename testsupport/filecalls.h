#pragma once
// The system calls a piece of work makes on the files of one folder, as
// strace sees them: the work runs in a forked child of the test, which
// waits until strace has attached to it, so that none of its calls goes
// uncounted and none of the test's own (its set-up, the toolkit's threads)
// is counted. For bounds on what an operation asks of a share: whole reads
// of a file, bytes read and written, calls of any kind. Needs strace
// (scripts/install-deps.sh installs it) and the right to trace a child
// (root, or a ptrace scope that allows it); where either is missing the
// result says why, for the test's GTEST_SKIP.
#include <functional>
#include <string>

namespace testsupport {

struct TFileCalls {
  bool counted = false;
  std::string why;             // why nothing was counted
  int calls = 0;               // every call that names a path or descriptor in the folder
  int statfs = 0;              // statfs and fstatfs there
  int opensForReading = 0;     // of the file named
  long long bytesRead = 0;     // from the file named
  long long bytesWritten = 0;  // to any file in the folder
  std::string log;             // the lines counted, for a failure's message
};

// Runs work in a child under strace and counts its calls on folder (given
// as the work names it) and on the file fileName in it.
TFileCalls CountFileCalls(const std::string& folder, const std::string& fileName, const std::function<void()>& work);

}  // namespace testsupport
