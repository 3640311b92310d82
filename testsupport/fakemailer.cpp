/*
 * Puts a fake xdg-email script in a fresh folder at the front of PATH. The script writes each
 * argument it gets to a file, ending each with a newline or NUL. It exits with the code
 * SetExitCode wrote, or signals itself with SIGINT when that code is INT. The destructor restores
 * the saved PATH.
 */
#include "testsupport/fakemailer.h"

#include <cstdlib>
#include <filesystem>

#include "testsupport/testenv.h"

namespace testsupport {

FakeMailClient::FakeMailClient(ArgEnd end, const std::string& hint)
    : savedPath_(std::getenv("PATH") ? std::getenv("PATH") : ""), folder_(MakeTempDir(hint)) {
  const std::string out = ArgsFile();
  const std::string exitCode = folder_ + "/exitcode";
  // Passed as text into the script, where printf turns it into the separator.
  const std::string ending = end == ArgEnd::Nul ? "\\0" : "\\n";   // printf's escapes
  WriteAll(folder_ + "/xdg-email",
           "#!/bin/sh\n"
           ": > " + ShellQuoted(out) + "\n"
           "for a in \"$@\"; do printf '%s" + ending + "' \"$a\" >> " + ShellQuoted(out) + "; done\n"
           "code=0\n"
           "[ -f " + ShellQuoted(exitCode) + " ] && read code < " + ShellQuoted(exitCode) + "\n"
           "[ \"$code\" = INT ] && kill -INT $$\n"
           "exit $code\n");
  std::filesystem::permissions(folder_ + "/xdg-email", std::filesystem::perms::owner_all);
  setenv("PATH", (folder_ + ":" + savedPath_).c_str(), 1);
}

FakeMailClient::~FakeMailClient() { setenv("PATH", savedPath_.c_str(), 1); }

void FakeMailClient::SetExitCode(const std::string& code) const { WriteAll(folder_ + "/exitcode", code + "\n"); }

// The script empties the arguments file as its first step, so the file exists once it has run.
bool FakeMailClient::Ran() const { return std::filesystem::exists(ArgsFile()); }

}  // namespace testsupport
