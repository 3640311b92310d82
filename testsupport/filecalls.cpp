/*
 * Counts a work's file calls by forking it, attaching strace to the child and reading back
 * strace's log. The child waits until /proc shows a tracer, runs the work, and its exit code tells
 * the parent whether it ran, threw or was never traced. Lines naming the folder are picked out
 * with the folder and file spelled as strace quotes them, then tallied by call name.
 */
#include "testsupport/filecalls.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "testsupport/testenv.h"

namespace testsupport {

namespace {

// Text as strace prints it inside quotes: printable ASCII as it is, the
// rest (the bytes of a non-ASCII name) as octal escapes.
std::string AsStracePrints(const std::string& text) {
  // A quote or backslash gets a backslash, and other bytes are written as three octal digits: the
  // UTF-8 bytes of "ä" become \303\244.
  std::string out;
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\%03o", c);
      out += escape;
    }
  }
  return out;
}

// TracerPid is 0 until a tracer attaches; atoi skips the tab after the colon.
bool Traced() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("TracerPid:", 0) == 0) return std::atoi(line.c_str() + 10) != 0;
  return false;
}

// The value after the last ") = ", as 812 in "read(3</d/f.ini>, ..., 4096) = 812"; 0 when the line
// has none.
long long Returned(const std::string& line) {
  const size_t at = line.rfind(") = ");
  return at == std::string::npos ? 0 : std::atoll(line.c_str() + at + 4);
}

bool Starts(const std::string& line, const char* call) { return line.rfind(call, 0) == 0; }

}  // namespace

TFileCalls CountFileCalls(const std::string& folder, const std::string& fileName,
                          const std::function<void()>& work) {
  TFileCalls result;
  if (std::system("command -v strace >/dev/null 2>&1") != 0) {
    result.why = "strace is not installed (scripts/install-deps.sh installs it)";
    return result;
  }
  static int count = 0;
  // A new folder and a counter for each call, so no call appends to another's log.
  const std::string log = MakeTempDir("strace") + "/calls" + std::to_string(++count) + ".log";
  // Flushes stdio first, so the child does not write the parent's buffered output a second time.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    // Bounded: a tracer that never comes ends the child, and the test says so.
    for (int waited = 0; waited < 3000 && !Traced(); ++waited) ::usleep(10000);
    if (!Traced()) ::_exit(4);
    try {
      work();
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(0);
  }
  const std::string pid = std::to_string(child);
  const pid_t tracer = ::fork();
  if (tracer == 0) {
    ::execlp("strace", "strace", "-f", "-y", "-qq", "-s", "4096", "-o", log.c_str(), "-p", pid.c_str(),
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int childStatus = 0, tracerStatus = 0;
  ::waitpid(child, &childStatus, 0);
  ::waitpid(tracer, &tracerStatus, 0);
  // Exit code 4 or a death by signal means the work never ran under the tracer.
  if (!WIFEXITED(childStatus) || WEXITSTATUS(childStatus) == 4) {
    result.why = "strace could not attach to the work (no right to trace a process here)";
    return result;
  }
  if (WEXITSTATUS(childStatus) != 0) {
    result.why = "the work raised";
    return result;
  }
  const std::string inFolder = AsStracePrints(folder + "/");
  const std::string file = AsStracePrints("/" + fileName);
  std::ifstream in(log);
  std::string line;
  std::ostringstream counted;
  while (std::getline(in, line)) {
    // "pid call(...)", the pid padded: the pid goes.
    const size_t space = line.find(' ');
    // With -f each line starts with a pid; the test that the first non-digit is a space keeps
    // other lines whole.
    if (space != std::string::npos && line.find_first_not_of("0123456789") == space)
      line.erase(0, line.find_first_not_of(' ', space));
    if (line.find(inFolder) == std::string::npos) continue;
    ++result.calls;
    counted << line.substr(0, 200) << "\n";
    if (Starts(line, "statfs(") || Starts(line, "fstatfs(")) ++result.statfs;
    // The quoted path ends in the file name and a closing quote; opens for writing are left out.
    if (Starts(line, "openat(") && line.find(file + "\"") != std::string::npos &&
        line.find("O_WRONLY") == std::string::npos && line.find("O_RDWR") == std::string::npos)
      ++result.opensForReading;
    // With -y a read shows its descriptor as <path>, so the name is followed by ">".
    if (Starts(line, "read(") && line.find(file + ">") != std::string::npos) result.bytesRead += Returned(line);
    if (Starts(line, "write(") || Starts(line, "pwrite64(")) result.bytesWritten += Returned(line);
  }
  result.log = counted.str();
  result.counted = true;
  return result;
}

}  // namespace testsupport
