#include "testsupport/testenv.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "platform/os/fileidentity.h"
#include "platform/os/profile.h"

namespace testsupport {

namespace {
// Users' homes and folders hold blanks, apostrophes and letters outside
// ASCII, so every run puts its homes and files under such a name: a path
// that is garbled, cut or badly quoted anywhere on its way shows in the
// tests, not only on a user's machine.
QTemporaryDir& Root() {
  static QTemporaryDir dir(QDir::tempPath() + "/dravlen-test " + QString::fromUtf8(kTestRootWords) + "-XXXXXX");
  if (!dir.isValid()) {
    // A run without its private root would write into the real home.
    std::fprintf(stderr, "cannot make the tests' temporary folder in %s: %s\n", qPrintable(QDir::tempPath()),
                 qPrintable(dir.errorString()));
    std::abort();
  }
  return dir;
}
}  // namespace

const std::string& TestHome() {
  static const std::string home = Root().path().toStdString() + "/home";
  return home;
}

void UsePrivateHome() {
  const std::string home = TestHome();
  QDir().mkpath(QString::fromStdString(home + "/Documents"));
  QDir().mkpath(QString::fromStdString(home + "/Desktop"));
  QDir().mkpath(QString::fromStdString(home + "/.config"));
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
  setenv("XDG_STATE_HOME", (home + "/.local/state").c_str(), 1);
  setenv("XDG_DOCUMENTS_DIR", (home + "/Documents").c_str(), 1);
  setenv("XDG_DESKTOP_DIR", (home + "/Desktop").c_str(), 1);
  // Temporary files of the program and of Qt go below the root as well.
  const std::string tmp = MakeTempDir("tmp");
  setenv("TMPDIR", tmp.c_str(), 1);
  QStandardPaths::setTestModeEnabled(true);
}

std::string MakeTempDir(const std::string& hint) {
  static std::atomic<int> counter{0};
  std::string path = Root().path().toStdString() + "/" + hint + std::to_string(++counter);
  QDir().mkpath(QString::fromStdString(path));
  return path;
}

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out << bytes;
  out.close();
  // Written by this process: reads that follow must see it at once, as they
  // see the platform's own writes.
  platform::FilesChangedHere();
}

bool AwaitSafelyPast(const std::string& path) {
  // Two seconds of margin at the most (FAT's), and twice as much to spare.
  for (int i = 0; i < 300; ++i) {
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::optional<platform::TFileStat> stat = platform::FileStatAt(path);
    if (!stat) return false;
    if (platform::SafelyPast(*stat, now)) return true;
    ::usleep(20000);
  }
  return false;
}

std::string CopyInto(const std::string& source, const std::string& dir, const std::string& name) {
  const std::string path = dir + "/" + name;
  WriteAll(path, ReadAll(source));
  return path;
}

std::string CopyToTemp(const std::string& source, const std::string& name, const std::string& hint) {
  return CopyInto(source, MakeTempDir(hint), name);
}

}  // namespace testsupport
